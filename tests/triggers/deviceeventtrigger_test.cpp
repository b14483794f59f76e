#include "../support/manualclock.h"

#include "triggers/deviceeventtrigger.h"
#include "support/triggerfires.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

WorkflowNode deviceNode(const AnyCodable::Map& config)
{
    return WorkflowNode(QUuid::createUuid(), QStringLiteral("trigger.device_event"), QPointF(), config);
}

struct Monitors {
    struct Usb final : UsbDeviceMonitoring {
        explicit Usb(Monitors& owner) : owner(owner) { }
        ~Usb() override { owner.usb = nullptr; }
        bool start() override { return started = owner.usbWorks; }
        void stop() override { started = false; }
        Monitors& owner;
        bool started = false;
    };
    struct Displays final : DisplayMonitoring {
        explicit Displays(Monitors& owner) : owner(owner) { }
        ~Displays() override { owner.displays = nullptr; }
        void start() override { started = true; }
        void stop() override { started = false; }
        Monitors& owner;
        bool started = false;
    };
    Usb* usb = nullptr;
    Displays* displays = nullptr;
    bool usbWorks = true;

    DeviceEventTrigger::UsbMonitorFactory usbFactory()
    {
        return [this] {
            auto made = std::make_unique<Usb>(*this);
            usb = made.get();
            return made;
        };
    }
    DeviceEventTrigger::DisplayMonitorFactory displayFactory()
    {
        return [this] {
            auto made = std::make_unique<Displays>(*this);
            displays = made.get();
            return made;
        };
    }
};

UsbDevice usb(const char* name, qint64 vendor = 0x046D, qint64 product = 0xC52B)
{
    return UsbDevice{name ? std::optional<QString>(QString::fromUtf8(name)) : std::nullopt, vendor, product};
}

} // namespace

TEST(UsbDeviceFromUdev, NamesAndIds)
{
    using Map = QHash<QString, QString>;
    struct Case {
        Map properties;
        Map attributes;
        UsbDevice expected;
    };
    const Case cases[] = {
        // The device's own product string, unescaped.
        {{{"ID_MODEL_ENC", "USB\\x20Receiver\\x20\\x20"}, {"ID_MODEL", "USB_Receiver"}, {"ID_VENDOR_ID", "046d"},
          {"ID_MODEL_ID", "c52b"}, {"PRODUCT", "46d/c52b/1211"}},
         {{"product", "ignored"}},
         usb("USB Receiver", 0x046D, 0xC52B)},
        // Removal events carry no attributes: the kernel's PRODUCT triple.
        {{{"PRODUCT", "1d6b/2/606"}, {"ID_MODEL_FROM_DATABASE", "2.0 root hub"}}, {}, usb("2.0 root hub", 0x1D6B, 2)},
        {{{"PRODUCT", "abcd/1234/100"}}, {{"product", " Flash Disk "}}, usb("Flash Disk", 0xABCD, 0x1234)},
        {{{"ID_MODEL_ENC", "Caf\\xc3\\xa9"}}, {}, usb("Café", 0, 0)},
        {{}, {}, usb(nullptr, 0, 0)},
        {{{"ID_VENDOR_ID", "zz"}, {"PRODUCT", "nonsense"}}, {}, usb(nullptr, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(usbDeviceFromUdev(c.properties, c.attributes), c.expected) << c.expected.name.value_or("-").toStdString();
}

TEST(DeviceEventTrigger, UsbEventsThroughTheFilter)
{
    ManualClock clock;
    Monitors monitors;
    struct Case {
        AnyCodable::Map config;
        const char* event;
        const char* filter;
    };
    const Case cases[] = {
        {{}, "usb_connected", ""},
        {{{"event", AnyCodable(QStringLiteral("usb_disconnected"))}, {"deviceFilterDisconnect", AnyCodable(QStringLiteral("recv"))}},
         "usb_disconnected", "recv"},
        // Both fields: the connect field serves both events.
        {{{"event", AnyCodable(QStringLiteral("usb_disconnected"))}, {"deviceFilter", AnyCodable(QStringLiteral("key"))},
          {"deviceFilterDisconnect", AnyCodable(QStringLiteral("recv"))}},
         "usb_disconnected", "key"},
        {{{"deviceFilter", AnyCodable(QString())}, {"deviceFilterDisconnect", AnyCodable(QStringLiteral("recv"))}},
         "usb_connected", ""},
        {{{"event", AnyCodable(7)}, {"deviceFilter", AnyCodable(3)}}, "usb_connected", ""},
    };
    for (const Case& c : cases) {
        DeviceEventTrigger trigger(deviceNode(c.config), clock, monitors.usbFactory(), monitors.displayFactory());
        EXPECT_EQ(trigger.eventType(), QLatin1String(c.event));
        EXPECT_EQ(trigger.deviceFilter(), QLatin1String(c.filter));
    }

    DeviceEventTrigger trigger(deviceNode({{"deviceFilter", AnyCodable(QStringLiteral("receiv"))}}), clock,
                               monitors.usbFactory(), monitors.displayFactory());
    Fires fires;
    fires.attach(trigger);
    trigger.start();
    ASSERT_TRUE(monitors.usb && monitors.usb->started);
    EXPECT_FALSE(monitors.usb->onRemoved) << "a connect trigger watches connections only";
    // A hub and its devices in one read: each its own delivery, from the event loop.
    monitors.usb->onAttached(usb("USB Receiver"));
    monitors.usb->onAttached(usb("Keyboard"));
    monitors.usb->onAttached(usb("Nano RECEIVER", 0, 0));
    monitors.usb->onAttached(usb(nullptr));
    EXPECT_TRUE(fires.payloads.isEmpty());
    // The deliveries wait in the main thread's queue: a few turns of the
    // event loop take them all, however the queue hands them over.
    for (int turn = 0; turn < 100 && fires.payloads.size() < 2; ++turn)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(fires.payloads.size(), 2);
    const Payload& first = fires.payloads.first();
    EXPECT_EQ(first.size(), 5);
    EXPECT_EQ(first.data.value(QStringLiteral("event")).stringValue(), QStringLiteral("usb_connected"));
    EXPECT_EQ(first.data.value(QStringLiteral("deviceName")).stringValue(), QStringLiteral("USB Receiver"));
    EXPECT_EQ(first.data.value(QStringLiteral("vendorID")), PayloadValue::number(0x046D));
    EXPECT_EQ(first.data.value(QStringLiteral("productID")), PayloadValue::number(0xC52B));
    EXPECT_EQ(fires.payloads.at(1).data.value(QStringLiteral("vendorID")), PayloadValue::number(0));

    // Without a filter a nameless device is reported as "Unknown".
    DeviceEventTrigger any(deviceNode({}), clock, monitors.usbFactory(), monitors.displayFactory());
    Fires anyFires;
    anyFires.attach(any);
    any.start();
    monitors.usb->onAttached(usb(nullptr));
    QCoreApplication::processEvents();
    ASSERT_EQ(anyFires.payloads.size(), 1);
    EXPECT_EQ(anyFires.payloads.first().data.value(QStringLiteral("deviceName")).stringValue(), QStringLiteral("Unknown"));

    // A delivery pending when the trigger goes never arrives.
    monitors.usb->onAttached(usb("late"));
    any.stop();
    EXPECT_EQ(monitors.usb, nullptr);
    {
        auto gone = std::make_unique<DeviceEventTrigger>(deviceNode({}), clock, monitors.usbFactory(), monitors.displayFactory());
        anyFires.attach(*gone);
        gone->start();
        monitors.usb->onAttached(usb("pending"));
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(anyFires.payloads.size(), 2) << "a device seen before stop is still delivered; one of a trigger gone is not";
    EXPECT_EQ(anyFires.payloads.last().data.value(QStringLiteral("deviceName")).stringValue(), QStringLiteral("late"));

    // A system without device events arms nothing, and says so on the node.
    monitors.usbWorks = false;
    DeviceEventTrigger unarmed(deviceNode({}), clock, monitors.usbFactory(), monitors.displayFactory());
    Fires unarmedFires;
    unarmedFires.attach(unarmed);
    unarmed.start();
    EXPECT_FALSE(unarmed.isArmed());
    ASSERT_EQ(unarmedFires.payloads.size(), 1);
    EXPECT_EQ(unarmedFires.payloads.first().data.value(QStringLiteral("_triggerError")).stringValue(),
              DeviceEventTrigger::cannotWatchUsbText());
}

TEST(DeviceEventTrigger, DisplaysAddedOrRemoved)
{
    ManualClock clock;
    Monitors monitors;
    DeviceEventTrigger connected(deviceNode({{"event", AnyCodable(QStringLiteral("display_connected"))}}), clock,
                                 monitors.usbFactory(), monitors.displayFactory());
    Fires fires;
    fires.attach(connected);
    connected.start();
    ASSERT_TRUE(monitors.displays && monitors.displays->started);
    monitors.displays->onDisplayAdded(2);
    monitors.displays->onDisplayRemoved(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(fires.payloads.size(), 1);
    EXPECT_EQ(fires.payloads.first().size(), 3);
    EXPECT_EQ(fires.payloads.first().data.value(QStringLiteral("displayCount")), PayloadValue::number(2));
    connected.stop();
    EXPECT_EQ(monitors.displays, nullptr);

    DeviceEventTrigger removed(deviceNode({{"event", AnyCodable(QStringLiteral("display_disconnected"))},
                                           {"deviceFilter", AnyCodable(QStringLiteral("never"))}}),
                               clock, monitors.usbFactory(), monitors.displayFactory());
    Fires removedFires;
    removedFires.attach(removed);
    removed.start();
    monitors.displays->onDisplayAdded(2);
    monitors.displays->onDisplayRemoved(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(removedFires.payloads.size(), 1) << "the name filter never applies to displays";
    EXPECT_EQ(removedFires.payloads.first().data.value(QStringLiteral("event")).stringValue(), QStringLiteral("display_disconnected"));

    DeviceEventTrigger unknown(deviceNode({{"event", AnyCodable(QStringLiteral("thunderbolt"))}}), clock,
                               monitors.usbFactory(), monitors.displayFactory());
    monitors.usb = nullptr;
    unknown.start();
    EXPECT_FALSE(unknown.isArmed());
    EXPECT_EQ(monitors.usb, nullptr);
    unknown.stop();
}

TEST(UdevUsbMonitor, OpensUdevsEventStream)
{
    // No USB device can be plugged in by a test (umockdev, which could fake
    // one, is not installed): this checks that udev's stream opens and closes.
    UdevUsbMonitor monitor;
    if (!monitor.start())
        GTEST_SKIP() << "udev's event stream cannot be opened here";
    monitor.stop();
    EXPECT_TRUE(monitor.start());
}
