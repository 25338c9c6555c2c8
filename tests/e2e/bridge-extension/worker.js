// Keeps one WebSocket to the agent, says which browsers it serves and hands every request to the content
// script of the active tab, whose answer goes back with the request's id.
importScripts('config.js');

function askPage(request) {
  return chrome.tabs.query({ active: true }).then((tabs) => {
    if (tabs.length === 0) return { ok: false };
    const tab = tabs[0];
    return chrome.tabs.sendMessage(tab.id, request).then((answer) => answer || { ok: false }, () => {
      // A page that finished loading before the extension did never got the content script: load it again.
      if (tab.status === 'complete') chrome.tabs.reload(tab.id);
      return { ok: false };
    });
  });
}

function connect() {
  const socket = new WebSocket(`ws://127.0.0.1:${BRIDGE_PORT}/`);
  socket.onopen = () => socket.send(JSON.stringify({ type: 'hello', bundles: ['org.chromium'] }));
  socket.onmessage = (event) => {
    let request;
    try {
      request = JSON.parse(event.data);
    } catch (e) {
      return;
    }
    askPage(request)
      .catch(() => ({ ok: false }))
      .then((answer) => {
        answer.id = request.id;
        socket.send(JSON.stringify(answer));
      });
  };
  socket.onclose = () => setTimeout(connect, 300);
}

connect();
