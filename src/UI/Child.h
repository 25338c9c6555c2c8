#pragma once

#include <QLayout>
#include <QObject>
#include <memory>
#include <QWidget>
#include <type_traits>
#include <utility>

// Makes an object owned by its Qt parent from the first moment: the one place where `new` meets a parent, so
// every other line reads as plain ownership.
template <typename T, typename Parent, typename... Args>
T *child(Parent *parent, Args &&...args)
{
    static_assert(std::is_base_of_v<QObject, T>);
    // A layout is installed on its widget by its constructor.
    if constexpr (std::is_base_of_v<QLayout, T>)
        return new T(std::forward<Args>(args)..., static_cast<QWidget *>(parent));
    auto *object = new T(std::forward<Args>(args)...);
    if constexpr (std::is_base_of_v<QWidget, T>)
        object->setParent(static_cast<QWidget *>(parent));
    else
        object->setParent(parent);
    return object;
}

// A layout nested in another: made empty and handed to the outer layout, which owns it from then on.
template <typename Layout, typename Outer>
Layout *nestedLayout(Outer *outer)
{
    auto layout = std::make_unique<Layout>();
    Layout *raw = layout.get();
    outer->addLayout(layout.release());
    return raw;
}
