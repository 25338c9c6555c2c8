#pragma once

#include "AXAttribute.h"
#include "AXRole.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>
#include <variant>

// Access to other applications' user-interface elements.
//
// Attributes and parameterized attributes are named as the callers know them (AXAttribute::Value,
// AXAttribute::SelectedTextRange, AXAttribute::StringForRange, ...). Offsets and lengths are UTF-16 code units.
// Positions are global desktop points: origin at the top-left corner of the primary screen, y growing
// downwards. Every failure (no such element, attribute or value, an error, a time-out) answers an absent value;
// nothing here throws. Every operation may be called from any thread, also at the same time.
class Accessibility
{
public:
    // A range of text, in UTF-16 code units.
    struct Range
    {
        qint64 location = 0;
        qint64 length = 0;
        friend bool operator==(const Range &, const Range &) = default;
    };

    // An opaque position in an element's text, compared by value.
    struct TextMarker
    {
        QByteArray data;
        friend bool operator==(const TextMarker &, const TextMarker &) = default;
    };

    // A span between two text markers; a collapsed one has start == end.
    struct TextMarkerRange
    {
        TextMarker start;
        TextMarker end;
        friend bool operator==(const TextMarkerRange &, const TextMarkerRange &) = default;
    };

    // A cheap, copyable handle to one element of another application (or the system-wide element).
    // The backend keeps what it needs in a Handle subclass; a null Element stands for "no element".
    class Element
    {
    public:
        class Handle
        {
        public:
            virtual ~Handle() = default;
        };

        Element() = default;
        explicit Element(std::shared_ptr<const Handle> handle)
            : m_handle(std::move(handle))
        {
        }

        bool isNull() const { return !m_handle; }
        explicit operator bool() const { return bool(m_handle); }
        const Handle *handle() const { return m_handle.get(); }
        template <typename T> const T *as() const { return dynamic_cast<const T *>(m_handle.get()); }

        // The same handle (a backend may hand out two handles for one element; they then differ here).
        friend bool operator==(const Element &a, const Element &b) { return a.m_handle == b.m_handle; }

    private:
        std::shared_ptr<const Handle> m_handle;
    };

    // One attribute value; absent unless it holds something.
    class Value
    {
    public:
        using Storage = std::variant<std::monostate, QString, qint64, double, bool, Range, QPointF, QSizeF, QRectF,
                                     Element, QList<Element>, TextMarker, TextMarkerRange>;

        Value() = default;
        Value(const QString &text) : m_storage(text) {}
        Value(const char *) = delete; // say QStringLiteral
        Value(qint64 number) : m_storage(number) {}
        Value(int number) : m_storage(qint64(number)) {}
        Value(double number) : m_storage(number) {}
        Value(bool flag) : m_storage(flag) {}
        Value(Range range) : m_storage(range) {}
        Value(QPointF point) : m_storage(point) {}
        Value(QSizeF size) : m_storage(size) {}
        Value(QRectF rect) : m_storage(rect) {}
        Value(const Element &element) : m_storage(element) {}
        Value(const QList<Element> &elements) : m_storage(elements) {}
        Value(const TextMarker &marker) : m_storage(marker) {}
        Value(const TextMarkerRange &range) : m_storage(range) {}

        bool isAbsent() const { return std::holds_alternative<std::monostate>(m_storage); }
        const Storage &storage() const { return m_storage; }

        // The value when it has exactly that type; absent otherwise (a number is not a string, and so on).
        std::optional<QString> toString() const { return get<QString>(); }
        std::optional<qint64> toInteger() const { return get<qint64>(); }
        std::optional<double> toDouble() const { return get<double>(); }
        std::optional<bool> toBool() const { return get<bool>(); }
        std::optional<Range> toRange() const { return get<Range>(); }
        std::optional<QPointF> toPoint() const { return get<QPointF>(); }
        std::optional<QSizeF> toSize() const { return get<QSizeF>(); }
        std::optional<QRectF> toRect() const { return get<QRectF>(); }
        std::optional<TextMarker> toTextMarker() const { return get<TextMarker>(); }
        std::optional<TextMarkerRange> toTextMarkerRange() const { return get<TextMarkerRange>(); }
        std::optional<QList<Element>> toElements() const { return get<QList<Element>>(); }
        // A null element when the value is no element.
        Element toElement() const
        {
            const auto *element = std::get_if<Element>(&m_storage);
            return element ? *element : Element();
        }

    private:
        template <typename T> std::optional<T> get() const
        {
            const auto *value = std::get_if<T>(&m_storage);
            return value ? std::optional<T>(*value) : std::nullopt;
        }
        Storage m_storage;
    };

    virtual ~Accessibility() = default;

    static Accessibility &shared();
    // Installs a replacement (tests and the desktop backend); nullptr restores the default. Caller owns it.
    static void setShared(Accessibility *accessibility);

    // Whether the process may use accessibility; with prompt, also asks the user to allow it when not.
    virtual bool isProcessTrusted(bool prompt) = 0;

    // The system-wide element: its "AXFocusedUIElement" is the element with keyboard focus.
    virtual Element systemWideElement() { return {}; }
    // The element of the application with that process id ("AXFocusedUIElement", "AXFocusedWindow", ...).
    virtual Element applicationElement(qint64 processId)
    {
        Q_UNUSED(processId);
        return {};
    }
    // Bounds every later request made through this element; a request that takes longer answers absent.
    virtual void setMessagingTimeout(const Element &element, double seconds)
    {
        Q_UNUSED(element);
        Q_UNUSED(seconds);
    }

    virtual Value attribute(const Element &element, const QString &name)
    {
        Q_UNUSED(element);
        Q_UNUSED(name);
        return {};
    }
    // "AXStringForRange" and "AXBoundsForRange" take a Range; the marker ones a TextMarker or TextMarkerRange.
    virtual Value parameterizedAttribute(const Element &element, const QString &name, const Value &parameter)
    {
        Q_UNUSED(element);
        Q_UNUSED(name);
        Q_UNUSED(parameter);
        return {};
    }
    // True when the element took the value.
    virtual bool setAttribute(const Element &element, const QString &name, const Value &value)
    {
        Q_UNUSED(element);
        Q_UNUSED(name);
        Q_UNUSED(value);
        return false;
    }
    // Replaces the text in range with text by offsets, selecting nothing, and puts the caret after it: true
    // when the element took it, false when it refused (the text is then as it was, as far as can be told).
    // Absent where the backend has no such request; callers then select the range and set "AXSelectedText".
    virtual std::optional<bool> replaceText(const Element &element, Range range, const QString &text)
    {
        Q_UNUSED(element);
        Q_UNUSED(range);
        Q_UNUSED(text);
        return std::nullopt;
    }
    // Whether two elements are one (a backend may hand out two handles for one element); absent when that
    // cannot be told.
    virtual std::optional<bool> isSameElement(const Element &a, const Element &b)
    {
        if (a && a == b)
            return true;
        return std::nullopt;
    }
    // Whether the attribute can be set; absent when the question itself failed.
    virtual std::optional<bool> isAttributeSettable(const Element &element, const QString &name)
    {
        Q_UNUSED(element);
        Q_UNUSED(name);
        return std::nullopt;
    }

    // The pause between retries of a request, on the calling thread. Tests replace it to run without waiting.
    virtual void pause(int milliseconds);
};
