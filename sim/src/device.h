// One simulated scanner: its world (holder, film, carriage, lamp, calibration, focus), its
// command set on the SCSI face and the USB face, its transaction log and its fault table.
// The world moves on by polls (one per command received), never by wall time.
#pragma once

#include <array>
#include <map>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/src/faults.h"
#include "sim/src/film.h"
#include "sim/src/model9.h"
#include "sim/src/scenario.h"
#include "sim/src/sense.h"

namespace pexora::sim {

enum class BusKind : std::uint8_t { Scsi = 0, Ieee1394 = 1, Usb = 2, Aspi = 3 };
enum class DataDir : std::uint8_t { None = 0, In = 1, Out = 2 };

// What the pass-through reports for one command (numbers as the device-port layer defines them).
struct ScsiAnswer {
    std::uint32_t hostError = 0;
    std::uint8_t srbStatus = 0;
    std::uint8_t adapterStatus = 0;
    std::uint8_t targetStatus = 0;
    std::uint32_t bytesTransferred = 0;
    std::vector<std::uint8_t> sense;  // autosense image, empty when none
};

enum class UsbResult : std::uint8_t { Ok = 0, Failed = 1, Timeout = 2, Gone = 3 };

// The parsed SET WINDOW descriptor, in the device's units.
struct Window {
    std::uint32_t x = 0, y = 0, width = 0, length = 0;  // base pixels; carriage steps
    std::uint8_t composition = 255, bitsPerPixel = 16;
    bool backward = false;
    std::int16_t focus = 0;  // signed focus position
    std::uint8_t ratioWhole = 1, ratioFraction = 0, step = 1;
    std::uint8_t sampleCount = 1;
    std::array<std::uint16_t, 4> exposure{};
    std::array<std::uint8_t, 3> level{};  // model 3: analogue level of each channel (0: unity)
    bool longExposure = false;            // model 3: exposure words in units of four
    std::array<double, 3> amplifier{1.0, 1.0, 1.0};  // model 3: gain of each channel's amplifier
    std::uint32_t devicePixels = 0;  // pixels of one device line
};

class Device {
public:
    Device(Scenario scenario, std::string endpoint);

    const std::string& endpoint() const { return endpoint_; }
    const Scenario& scenario() const { return scenario_; }

    // Re-enumeration bumps the generation; handles of an older generation are gone.
    std::uint32_t generation() const;

    // Sharing: exclusive or shared claims of open handles (of the current generation).
    bool claim(bool exclusive);
    void release(bool exclusive, std::uint32_t generation);
    bool hasClaims() const;
    // Drops the device from the bus for good: every handle of it reports it gone.
    void retire();

    ScsiAnswer scsi(BusKind bus, std::span<const std::uint8_t> cdb, DataDir dir, std::span<std::uint8_t> data,
                    std::size_t senseCapacity);

    std::optional<std::array<std::uint8_t, 8>> usbDescriptor() const;
    UsbResult usbWrite(std::span<const std::uint8_t> data, std::uint32_t& moved);
    UsbResult usbRead(std::span<std::uint8_t> data, std::uint32_t& moved);
    UsbResult usbWaitEvent(std::array<std::uint8_t, 8>& event);

    bool addFault(std::string_view rule);
    bool worldEvent(std::string_view event);
    // The true focus of the frame at holder position `position`: inside the sweep range -200..200.
    int bestFocus(int position) const;
    std::string log() const;

private:
    struct Outcome {
        std::uint8_t status = 0;              // SCSI status byte
        std::optional<SenseImage> sense;      // with CHECK CONDITION (or kept for REQUEST SENSE after BUSY)
        std::uint32_t moved = 0;              // data bytes the device moved
    };

    // Command execution (the device proper).
    Outcome execute(std::span<const std::uint8_t> cdb, DataDir dir, std::span<std::uint8_t> data);
    Outcome inquiry(std::span<const std::uint8_t> cdb, DataDir dir, std::span<std::uint8_t> data);
    Outcome testUnitReady();
    Outcome requestSense(std::span<const std::uint8_t> cdb, DataDir dir, std::span<std::uint8_t> data);
    Outcome modeSelect(std::span<const std::uint8_t> cdb, DataDir dir, std::span<const std::uint8_t> data);
    Outcome modeSense(std::span<const std::uint8_t> cdb, DataDir dir, std::span<std::uint8_t> data);
    Outcome setWindow(std::span<const std::uint8_t> cdb, DataDir dir, std::span<const std::uint8_t> data);
    Outcome read(std::span<const std::uint8_t> cdb, DataDir dir, std::span<std::uint8_t> data);
    Outcome objectPosition(std::span<const std::uint8_t> cdb);

    Outcome readImage(std::uint8_t type, std::uint16_t qualifier, std::uint32_t length, std::span<std::uint8_t> data);
    std::vector<std::uint8_t> referenceData(std::uint8_t type, std::uint16_t qualifier, std::uint32_t length,
                                            bool& known);
    std::vector<std::uint8_t> pageData(std::uint8_t page) const;

    // Model 9 (sim/src/model9.cpp).
    Outcome execute9(std::span<const std::uint8_t> cdb, DataDir dir, std::span<std::uint8_t> data);
    Outcome scan9(std::span<const std::uint8_t> cdb, DataDir dir);
    Outcome setWindow9(std::span<const std::uint8_t> cdb, DataDir dir, std::span<const std::uint8_t> data);
    Outcome read9(std::span<const std::uint8_t> cdb, DataDir dir, std::span<std::uint8_t> data);
    Outcome send9(std::span<const std::uint8_t> cdb, DataDir dir, std::span<std::uint8_t> data);
    Outcome image9(std::uint32_t length, std::span<std::uint8_t> data);
    static Outcome tookData(Outcome outcome, std::span<const std::uint8_t> cdb);
    std::vector<std::uint8_t> inquiry9() const;
    std::vector<std::uint8_t> deviceInfo9() const;
    std::vector<std::uint8_t> holderStatus9() const;
    std::vector<std::uint8_t> reference9(std::uint8_t type) const;
    std::uint8_t referenceSampleBytes9() const;  // in the width of the window's samples
    std::vector<std::uint8_t> slopeParameters9();
    std::vector<Picture> pictures9() const;  // the exposed frames of the holder, in window coordinates
    bool worldEvent9(std::string_view key, std::string_view value);
    // After a firmware image was taken: the device drops off the bus and comes back as a new one.
    void reenumerateIfDue();
    std::uint8_t usbStatusOf(const Outcome& outcome) const;
    bool isModel9() const { return scenario_.model->family == Family::UsbFilm; }

    Outcome check(std::string_view condition);
    Outcome busy();
    Outcome send(std::span<std::uint8_t> data, const std::vector<std::uint8_t>& bytes);
    bool motionBusy() const { return motionLeft_ > 0; }
    bool warming() const { return warmupLeft_ > 0; }
    void startMotion() { motionLeft_ += scenario_.motionPolls; }  // queued after a move in progress
    void tick();
    int positionsInHolder() const;
    std::vector<Picture> picturesInView(const Window& w) const;  // the exposed frames a window can see
    int bestFocusAt(int position) const;
    bool setBestFocus(std::string_view value);
    int linesStep() const;   // carriage steps per line of the current window's path
    int opticsStep() const;  // carriage steps per line of the optics that see the holder
    void logUnanswered(std::span<const std::uint8_t> cdb, std::string_view what, const std::string& note);
    void addLogLine(std::string line);   // to the log, and to the scenario's log file
    void appendLog(std::span<const std::uint8_t> cdb, DataDir dir, std::size_t length, const Outcome& outcome,
                   const std::string& note, std::span<const std::uint8_t> dataOut = {});

    Scenario scenario_;
    std::string endpoint_;
    mutable std::mutex mutex_;
    std::uint32_t generation_ = 0;
    int exclusiveClaims_ = 0, sharedClaims_ = 0;

    // World.
    Holder holder_;
    int position_ = 0;                 // holder position (frame position of page 0x24 / 0x20)
    bool apsLoaded_;
    int feederNext_ = 1;               // number of the next slide in the feeder
    int feederInPlace_ = 0;            // slide in the scanning position, 0 = none
    int motionLeft_ = 0, warmupLeft_;
    bool calibrationDue_, due35_ = false, dueMedium_ = false;
    bool powerOnPending_ = true, holderChangedPending_ = false, coverOpenedPending_ = false;
    bool doorOpen_ = false, lidOpen_ = false, coverOpen_ = false, opticsLocked_ = false;
    std::uint16_t resolution_ = 0;
    std::int16_t focus_;               // signed focus position of the drive
    std::map<int, int> bestFocusSet_;  // true focus of holder positions a test has set
    std::string commandNote_;          // what the current command set, for its log line
    std::uint8_t deviceControl_[2] = {0, 0};
    std::optional<SenseImage> pendingSense_;

    // Scan.
    std::optional<Window> window_;
    std::optional<FilmRenderer> renderer_;  // valid while window_ is
    std::int64_t carriage_ = 0;         // carriage steps
    std::uint32_t sampleIndex_ = 0;     // reads of the current line without advance

    // USB face.
    enum class UsbPhase { Idle, DataIn, DataOut, Status };
    UsbPhase usbPhase_ = UsbPhase::Idle;
    std::vector<std::uint8_t> usbCdb_, usbData_;
    std::size_t usbDataPos_ = 0;
    std::uint8_t usbStatus_ = 0;
    bool usbDropEvent_ = false;
    std::optional<std::uint32_t> usbShort_;
    std::optional<Outcome> usbInjected_;  // the answer of a faulted command that still takes its data
    std::string usbNote_;

    // Model 9's own world.
    Model9World m9_;
    std::vector<std::int64_t> columns9_;  // film x of each pixel of the window
    std::vector<double> falloff9_;        // the lamp's fall-off at each pixel of the window

    FaultTable faults_;
    std::vector<std::string> log_;
    std::uint64_t sequence_ = 0;
};

} // namespace pexora::sim
