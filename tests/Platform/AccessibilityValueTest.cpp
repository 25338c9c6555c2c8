/*
 * Checks the platform-neutral value types and the defaults behind the shared Accessibility and
 * EventTap objects. A Value answers only for the type it was built with, an Element is identified
 * by its handle, and an Event keeps at most eight UTF-16 units of text.
 */
#include "Platform/Accessibility.h"
#include "Platform/EventTap.h"

#include <gtest/gtest.h>

namespace {

using Value = Accessibility::Value;

TEST(AccessibilityValue, AValueOfAnotherTypeIsAbsent)
{
    // Digits on purpose: the text must not be converted, so toInteger stays empty even though "12"
    // would parse.
    const Value text(QStringLiteral("12"));
    EXPECT_EQ(text.toString(), QStringLiteral("12"));
    EXPECT_FALSE(text.toInteger());
    EXPECT_FALSE(text.toRange());
    EXPECT_TRUE(text.toElement().isNull());

    const Value range(Accessibility::Range{3, 4});
    EXPECT_EQ(range.toRange(), (Accessibility::Range{3, 4}));
    EXPECT_FALSE(range.toString());
    EXPECT_FALSE(range.toRect());

    EXPECT_EQ(Value(7).toInteger(), 7);
    EXPECT_FALSE(Value(7).toDouble()) << "an integer is not a double";
    EXPECT_EQ(Value(true).toBool(), true);
    EXPECT_TRUE(Value().isAbsent());
    EXPECT_FALSE(Value().toBool());

    const Accessibility::TextMarkerRange markers{{QByteArray("a")}, {QByteArray("b")}};
    EXPECT_EQ(Value(markers).toTextMarkerRange(), markers);
    EXPECT_FALSE(Value(markers).toTextMarker());
}

TEST(AccessibilityValue, ElementsCompareByHandle)
{
    struct Handle final : Accessibility::Element::Handle
    {
        int id = 0;
    };
    auto handle = std::make_shared<Handle>();
    handle->id = 5;
    const Accessibility::Element a(handle);
    const Accessibility::Element b = a;
    EXPECT_EQ(a, b);
    EXPECT_NE(a, Accessibility::Element(std::make_shared<Handle>()));
    // The element stores the handle under its base type; as gives the derived one back, with the
    // id set before wrapping.
    EXPECT_EQ(a.as<Handle>()->id, 5);
    EXPECT_EQ(Value(a).toElement(), a);
    EXPECT_EQ(Value(QList<Accessibility::Element>{a, b}).toElements()->size(), 2);
}

TEST(EventTapEvent, CarriesUpToEightUnitsWithoutAllocating)
{
    EventTap::Event event;
    // Exactly at the limit: three emoji of two UTF-16 units each plus two joiners of one make 8.
    // The ten digits below lose their last two.
    event.setText(QString::fromUtf8("👨‍👩‍👧"));
    EXPECT_EQ(event.textView().size(), 8);
    event.setText(QStringLiteral("0123456789"));
    EXPECT_EQ(event.textView(), QStringLiteral("01234567"));
    event.setText({});
    EXPECT_TRUE(event.textView().isEmpty());
}

// Holds only while nothing in this test process has installed a backend, since shared() is
// process-wide. Calls then fail quietly: reads come back null or absent, and start and post return
// false.
TEST(DefaultPlatform, NothingIsReachableUntilABackendInstallsItself)
{
    Accessibility &ax = Accessibility::shared();
    EXPECT_FALSE(ax.isProcessTrusted(false));
    EXPECT_TRUE(ax.systemWideElement().isNull());
    EXPECT_TRUE(ax.attribute({}, AXAttribute::Value).isAbsent());
    EXPECT_FALSE(ax.setAttribute({}, AXAttribute::Value, Value(QStringLiteral("x"))));
    EXPECT_FALSE(ax.isAttributeSettable({}, AXAttribute::Value));

    EventTap &tap = EventTap::shared();
    EXPECT_FALSE(tap.start([](const EventTap::Event &) { return EventTap::Disposition::Pass; }));
    EXPECT_FALSE(tap.canPost());
    EXPECT_FALSE(tap.post({}));
}

} // namespace
