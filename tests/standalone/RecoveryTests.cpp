// How the app comes back from a device that goes away, without a sound card or a server: the
// device recovery on a device type of the tests' own, and the memory of the JACK ports'
// connections.
#include "DeviceRecovery.h"
#include "PortMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <ostream>
#include <utility>

namespace quillwave::standalone
{
namespace
{
    constexpr const char* fakeTypeName = "Fake";

    // The devices the fake type finds: "card", which tests take away and bring back, and "spare".
    struct FakeWorld
    {
        std::atomic<bool> cardPresent { true }, sparePresent { true };
        bool asksForAudio = true; // while it does, each look finds more blocks played
        std::uint64_t blocks = 0;

        // Each look raises the count by one while audio is asked for, such as 1, 2, 3; afterwards
        // it repeats 3, 3, which is how a silent device appears to the recovery.
        std::uint64_t blocksPlayed() { return asksForAudio ? ++blocks : blocks; }
    };

    class FakeDevice final : public juce::AudioIODevice
    {
    public:
        FakeDevice(const juce::String& name, FakeWorld& w) : juce::AudioIODevice(name, fakeTypeName), world(w) {}
        // A device deleted while it plays still tells its callback that it stopped.
        ~FakeDevice() override { stop(); }

        // Sets nothing but the text that getLastError() returns. The device goes on reporting
        // itself open and playing, so the failure has to be asked for.
        void fail() { error = "gone"; }

        juce::StringArray getOutputChannelNames() override { return { "left", "right" }; }
        juce::StringArray getInputChannelNames() override { return {}; }
        juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
        int getDefaultBufferSize() override { return 512; }
        juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override
        {
            // The card opens only while it is present; a device of any other name opens
            // regardless. A text that is not empty means failure to JUCE.
            opened = getName() != "card" || world.cardPresent;
            return opened ? juce::String() : "no card";
        }
        void close() override { opened = false; }
        bool isOpen() override { return opened; }
        void start(juce::AudioIODeviceCallback* newCallback) override
        {
            // The callback hears of the start before it is stored, so isPlaying() turns true only
            // afterwards. Starting with null leaves the device idle.
            if (newCallback != nullptr)
                newCallback->audioDeviceAboutToStart(this);
            callback = newCallback;
        }
        void stop() override
        {
            // The pointer is cleared as it is taken, so a second stop(), or the destructor after a
            // stop, tells the callback nothing more. The tests' exact counts of stops rely on
            // this.
            if (auto* previous = std::exchange(callback, nullptr))
                previous->audioDeviceStopped();
        }
        bool isPlaying() override { return callback != nullptr; }
        juce::String getLastError() override { return error; }
        int getCurrentBufferSizeSamples() override { return 512; }
        double getCurrentSampleRate() override { return 48000.0; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return 3; }
        juce::BigInteger getActiveInputChannels() const override { return 0; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        FakeWorld& world;
        juce::AudioIODeviceCallback* callback = nullptr;
        juce::String error;
        bool opened = false;
    };

    class FakeType final : public juce::AudioIODeviceType
    {
    public:
        explicit FakeType(FakeWorld& w) : juce::AudioIODeviceType(fakeTypeName), world(w) {}

        // The names are a snapshot: a change in the world shows in this type only after its next
        // scan. The card is added first, which makes it the default while it is present.
        void scanForDevices() override
        {
            names.clear();
            if (world.cardPresent)
                names.add("card");
            if (world.sparePresent)
                names.add("spare");
        }
        juce::StringArray getDeviceNames(bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : names; }
        // Index 0 is the card when the last scan found it, and otherwise the spare.
        int getDefaultDeviceIndex(bool) const override { return 0; }
        int getIndexOfDevice(juce::AudioIODevice* device, bool) const override
        {
            // Gives -1 for no device and also for one the last scan no longer found.
            return device != nullptr ? names.indexOf(device->getName()) : -1;
        }
        bool hasSeparateInputsAndOutputs() const override { return false; }
        juce::AudioIODevice* createDevice(const juce::String& name, const juce::String&) override
        {
            // A name the last scan did not find gives null. A card that was listed and has gone
            // since is still created here, and then fails in open(). The caller owns the device.
            return names.contains(name) ? new FakeDevice(name, world) : nullptr;
        }

    private:
        FakeWorld& world;
        juce::StringArray names;
    };

    class FakeDeviceManager final : public juce::AudioDeviceManager
    {
    public:
        explicit FakeDeviceManager(FakeWorld& w) : world(w) {}

    private:
        // Takes the place of JUCE's own list of types, so the manager finds no device but the
        // fakes. The array owns the type added to it.
        void createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types) override { types.add(new FakeType(world)); }

        FakeWorld& world;
    };

    // Counts what the player would be told.
    struct CallbackCounts final : juce::AudioIODeviceCallback
    {
        int started = 0, stopped = 0;

        void audioDeviceAboutToStart(juce::AudioIODevice*) override { ++started; }
        void audioDeviceStopped() override { ++stopped; }
        // The fake device never calls this; the recovery learns of progress from blocksPlayed()
        // instead.
        void audioDeviceIOCallbackWithContext(const float* const*, int, float* const*, int, int,
                                              const juce::AudioIODeviceCallbackContext&) override
        {
        }
    };

    struct RecoveryTest : ::testing::Test
    {
        // The order matters: the world is declared first because the devices and types hold
        // references to it up to their end.
        FakeWorld world;
        FakeDeviceManager devices { world };
        CallbackCounts counts;
        std::optional<DeviceRecovery> recovery;

        RecoveryTest()
        {
            // No inputs, two outputs and no saved setup, so the manager opens the type's default,
            // the card. Tests therefore begin with a device that is open.
            devices.initialise(0, 2, nullptr, true);
            devices.addAudioCallback(&counts);
            startRecovery({});
        }

        void startRecovery(const juce::StringArray& typesReportingTheirEnd)
        {
            // The old recovery ends before the new one is built, so two never watch the same
            // manager at once.
            recovery.reset();
            // The recovery gets a FakeType of its own on the same world, whatever name it asks
            // for, so its scans do not alter the names held by the manager's type.
            recovery.emplace(
                devices, [this](const juce::String&) { return std::make_unique<FakeType>(world); }, [this] { return world.blocksPlayed(); },
                typesReportingTheirEnd, DeviceRecovery::Timing { 10, 10, 100 });
        }

        // The recovery goes first, while the manager it watches is still there. The counts are
        // declared after the manager and so are destroyed before it; unless removed here, they
        // could be called by a manager closing its device.
        ~RecoveryTest() override
        {
            recovery.reset();
            devices.removeAudioCallback(&counts);
        }

        // Null when nothing is open. A device is deleted when it is closed, so the pointer should
        // be fetched again after the message loop has run.
        FakeDevice* device() { return dynamic_cast<FakeDevice*>(devices.getCurrentAudioDevice()); }

        // Runs the message loop until the condition holds (a wait, not a timing check).
        template <typename Condition>
        bool waitFor(Condition condition)
        {
            // The condition is tested before the loop first runs, so one that already holds
            // returns at once. The last call tells success from running out of time.
            for (int i = 0; i < 3000 && ! condition(); ++i) // 30 s: a guard against a hang
                juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
            return condition();
        }

        // Each way leaves a single sign of the loss. With an error the block count keeps rising,
        // so the error text alone gives it away; without one the text stays empty and the count
        // stands still.
        void loseTheCard(bool byError)
        {
            ASSERT_NE(device(), nullptr);
            ASSERT_EQ(device()->getName(), "card");
            world.cardPresent = false;
            if (byError)
                device()->fail();
            else
                world.asksForAudio = false;

            ASSERT_TRUE(waitFor([this] { return devices.getCurrentAudioDevice() == nullptr; }));
            ASSERT_TRUE(recovery->waitingFor().has_value());
            EXPECT_EQ(recovery->waitingFor()->deviceName, "card");
            EXPECT_EQ(recovery->waitingFor()->typeName, fakeTypeName);
            EXPECT_EQ(devices.getCurrentAudioDevice(), nullptr);
            EXPECT_EQ(counts.stopped, 1) << "the player is stopped, which ends its notes";
        }
    };
} // namespace

TEST_F(RecoveryTest, ClosesADeviceThatFailsOrFallsSilentAndOpensItAgainOnceItIsBack)
{
    for (const bool byError : { true, false })
    {
        SCOPED_TRACE(byError ? "reports an error" : "falls silent");
        // Adding the callback to an open device has already counted a start, and the second round
        // follows the stop and start of the first, so exact counts need a fresh zero.
        counts.started = counts.stopped = 0;

        loseTheCard(byError);

        // Away for a while: nothing is opened in its place, and the wait goes on.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        // The spare is present all this time, so finding no device shows that the recovery does
        // not settle for another one.
        EXPECT_EQ(devices.getCurrentAudioDevice(), nullptr);
        EXPECT_TRUE(recovery->waitingFor().has_value());

        world.cardPresent = true;
        world.asksForAudio = true;
        ASSERT_TRUE(waitFor([this] { return device() != nullptr; }));
        EXPECT_EQ(device()->getName(), "card");
        EXPECT_FALSE(recovery->waitingFor().has_value());
        // Exactly one start: the card is opened once and not again on later looks. It is a new
        // FakeDevice, so an error set on the old one is gone.
        EXPECT_EQ(counts.started, 1);
        EXPECT_TRUE(device()->isPlaying());
    }
}

// A silent JACK client has a server that hangs: closing it would only hang the app too.
TEST_F(RecoveryTest, LeavesAloneADeviceThatAsksForAudioOrWhoseTypeReportsItsOwnEnd)
{
    struct Case
    {
        const char* what;
        bool asksForAudio;
        juce::StringArray typesReportingTheirEnd;
    };
    for (const auto& [what, asksForAudio, typesReportingTheirEnd] :
         { Case { "asks for audio", true, {} }, Case { "silent, of a type that reports its own end", false, { fakeTypeName } } })
    {
        SCOPED_TRACE(what);
        // The list of types is handed over at construction, so each case needs a new recovery.
        startRecovery(typesReportingTheirEnd);
        world.asksForAudio = asksForAudio;

        // Nothing is meant to happen, so there is no condition to wait for and the loop runs for a
        // fixed time.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
        EXPECT_FALSE(recovery->waitingFor().has_value());
        EXPECT_EQ(counts.stopped, 0);
    }
}

TEST_F(RecoveryTest, StopsWaitingWhenAnotherDeviceIsChosen)
{
    loseTheCard(true);

    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = "spare";
    // An empty string means that the setup was applied; true marks it as the user's choice.
    ASSERT_EQ(devices.setAudioDeviceSetup(setup, true), "");
    // Checked through waitFor, since the recovery need not notice the new device within the call
    // above.
    ASSERT_TRUE(waitFor([this] { return ! recovery->waitingFor().has_value(); }));

    // The card coming back changes nothing: the choice stands.
    world.cardPresent = true;
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    ASSERT_NE(device(), nullptr);
    EXPECT_EQ(device()->getName(), "spare");
}

// A JACK server started after the app: the footer's advice said to start one, so it plays.
TEST_F(RecoveryTest, AnAppThatStartedWithoutADeviceOpensTheFirstThatAppears)
{
    // The fixture has opened the card, so it is closed before the new recovery starts; that one
    // has then never seen a device to lose.
    devices.closeAudioDevice();
    world.cardPresent = world.sparePresent = false;
    startRecovery({});
    recovery->awaitFirstDevice();

    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_EQ(devices.getCurrentAudioDevice(), nullptr);
    // Nothing is reported here even though the recovery is waiting, so waitingFor() being empty
    // does not mean that it is idle.
    EXPECT_FALSE(recovery->waitingFor().has_value()) << "no device of its own was lost";

    world.cardPresent = world.sparePresent = true;
    ASSERT_TRUE(waitFor([this] { return device() != nullptr; }));
    EXPECT_EQ(device()->getName(), "card") << "the type's default";
    EXPECT_TRUE(device()->isPlaying());
}

// ---- PortMemory ------------------------------------------------------------------------------------

void PrintTo(const PortMemory::Connection& connection, std::ostream* out) { *out << connection.ownPort << " - " << connection.peer; }

TEST(PortMemory, MakesTheConnectionsOfTheLastServerOnTheNextAsTheirPeersAppear)
{
    using Connection = PortMemory::Connection;
    const Connection speaker { "out_1", "system:playback_1" };
    // The sequencer and the keyboard share one port of the app's, so a connection is known by both
    // of its ends.
    const Connection sequencer { "midi_in", "seq:out" };
    const Connection keyboard { "midi_in", "kbd:out" };

    // One look at the server: the connections that exist, the peers that are there, and the
    // connections the memory is expected to ask for.
    struct Step
    {
        const char* what;
        bool newServer;
        std::vector<Connection> current;
        juce::StringArray peers;
        std::vector<Connection> toMake;
    };
    // The rows build on each other. The sequencer is forgotten when its connection ends while its
    // peer is still there, so the first new server is owed the speaker and the keyboard, each
    // asked for once when its peer appears. The keyboard's is then still missing with its peer
    // present, which counts like a disconnection, so the last server is owed the speaker alone
    // although all three peers are there.
    const Step steps[] {
        { "connected", false, { speaker, sequencer }, { "system:playback_1", "seq:out" }, {} },
        { "the sequencer quits", false, { speaker }, { "system:playback_1" }, {} },
        { "it comes back: it connects itself if it wants", false, { speaker }, { "system:playback_1", "seq:out" }, {} },
        { "connected again", false, { speaker, sequencer }, { "system:playback_1", "seq:out" }, {} },
        { "disconnected on purpose", false, { speaker }, { "system:playback_1", "seq:out" }, {} },
        { "a keyboard is connected", false, { speaker, keyboard }, { "system:playback_1", "kbd:out" }, {} },
        { "a new server, nothing there yet", true, {}, {}, {} },
        { "the sound card is there", false, {}, { "system:playback_1" }, { speaker } },
        { "the keyboard appears", false, { speaker }, { "system:playback_1", "kbd:out" }, { keyboard } },
        { "the keyboard's cannot be made", false, { speaker }, { "system:playback_1", "kbd:out" }, {} },
        { "another new server", true, {}, { "system:playback_1", "seq:out", "kbd:out" }, { speaker } },
    };

    // A single memory goes through all the steps, so moving or removing a row changes what later
    // rows should expect.
    PortMemory memory;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        // The memory has to hear of a new server before the update; otherwise its empty list of
        // connections would look like disconnections made on purpose.
        if (step.newServer)
            memory.awaitAllPeers();
        const auto toMake = memory.update(step.current, [&](const juce::String& peer) { return step.peers.contains(peer); });
        EXPECT_EQ(toMake, step.toMake);
    }
}

} // namespace quillwave::standalone
