// Answers the agent's questions about the page's focused text field.
let revision = 1;
let composing = false;
document.addEventListener('input', () => { revision += 1; }, true);
document.addEventListener('compositionstart', () => { composing = true; }, true);
document.addEventListener('compositionend', () => { composing = false; }, true);

function focusedField() {
  const element = document.activeElement;
  if (element && (element.tagName === 'TEXTAREA' || (element.tagName === 'INPUT' && element.type === 'text')))
    return element;
  return null;
}

// Where the units [start, end) of the field are drawn: a hidden copy of the field laid out the same way,
// with the run in a span of its own.
function rectsOf(field, start, end) {
  const style = getComputedStyle(field);
  const mirror = document.createElement('div');
  for (const name of ['boxSizing', 'width', 'height', 'paddingTop', 'paddingRight', 'paddingBottom', 'paddingLeft',
                      'borderTopWidth', 'borderRightWidth', 'borderBottomWidth', 'borderLeftWidth', 'borderStyle',
                      'fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'letterSpacing', 'lineHeight',
                      'textTransform', 'wordSpacing', 'textIndent', 'tabSize'])
    mirror.style[name] = style[name];
  Object.assign(mirror.style, { position: 'absolute', visibility: 'hidden', overflow: 'hidden',
                                whiteSpace: 'pre-wrap', overflowWrap: 'break-word', margin: '0' });
  const box = field.getBoundingClientRect();
  mirror.style.left = `${box.left + window.scrollX}px`;
  mirror.style.top = `${box.top + window.scrollY}px`;
  const run = document.createElement('span');
  run.textContent = field.value.slice(start, end);
  mirror.append(document.createTextNode(field.value.slice(0, start)), run,
                document.createTextNode(field.value.slice(end) + ' '));
  document.body.append(mirror);
  mirror.scrollTop = field.scrollTop;
  // Viewport to screen: the window's place plus the browser's own frame above the page.
  const offsetX = window.screenX + (window.outerWidth - window.innerWidth) / 2;
  const offsetY = window.screenY + (window.outerHeight - window.innerHeight);
  const rects = [...run.getClientRects()].map((r) => ({ x: r.left + offsetX, y: r.top + offsetY,
                                                       w: r.width, h: r.height }));
  mirror.remove();
  return { rects, elementRect: { x: box.left, y: box.top, w: box.width, h: box.height } };
}

function answer(request) {
  const field = focusedField();
  switch (request.type) {
  case 'focusState':
    return { ok: true, focused: field !== null };
  case 'precedingText':
    if (!field) return { ok: false };
    return { ok: true, composing, text: field.value.slice(0, field.selectionStart), revision };
  case 'targetRects': {
    if (!field) return { ok: false };
    const caret = field.selectionStart;
    const start = Math.max(0, caret - request.chars);
    const end = Math.max(start, caret - request.trailing);
    const { rects, elementRect } = rectsOf(field, start, end);
    return { ok: true, composing, text: field.value.slice(start, end), rects, coordSpace: 'screen', elementRect };
  }
  default:
    return { ok: false };
  }
}

chrome.runtime.onMessage.addListener((request, sender, sendResponse) => {
  sendResponse(answer(request));
});
