// One simulated device: sharing claims, how a command travels (faults, status mapping,
// transaction log), the command dispatch, and the control entry points.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/bytes.h"
#include "sim/src/device.h"
#include "sim/src/protocol.h"

namespace pexora::sim {

namespace {

constexpr int kFocusSweepMin = -200, kFocusSweepMax = 200;  // the focus positions a sweep visits

// std::from_chars does not accept a leading plus sign, so one is dropped first. The whole text
// must be consumed: "+12" gives 12, while "12x" and an empty text fail. After a failure the value
// must not be used, since "12x" has already stored 12 in it.
bool parseInt(std::string_view text, int& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size();
}

} // namespace

using namespace protocol;
using pexora::bytes::Endian;
using pexora::bytes::Reader;
using pexora::bytes::Writer;

namespace {

std::string hex(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Four bytes fit the longest piece, a space, two digits and the terminating null, so the bytes
    // 12 and 00 come out as "12 00".
    char buf[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        out += buf;
    }
    return out;
}

} // namespace

// The other members are initialised from scenario_, not from the moved-from parameter, so
// scenario_ has to be declared before them in the class.
Device::Device(Scenario scenario, std::string endpoint)
    : scenario_(std::move(scenario)), endpoint_(std::move(endpoint)), holder_(scenario_.holder),
      apsLoaded_(scenario_.apsLoaded), warmupLeft_(scenario_.warmupPolls), calibrationDue_(scenario_.calibrationDue),
      focus_(static_cast<std::int16_t>(scenario_.model->focusBase)) {
    if (isModel9()) {
        // Model 9 reports its conditions with sense key 3 and keeps no power-on attention.
        powerOnPending_ = false;
        // Any channel count other than 3 selects the infrared configuration.
        m9_.config = scenario_.model9Channels == 3 ? &kModel9ThreeColour : &kModel9Infrared;
        m9_.booting = scenario_.firmwareBoot;
    }
}

std::uint32_t Device::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

// Works like a reader-writer lock that never waits for a claim to be given up: an exclusive claim
// needs the device to have no claims at all, a shared one only needs no exclusive claim. Every
// true result should be paired with one release() of the same kind.
bool Device::claim(bool exclusive) {
    std::lock_guard lock(mutex_);
    if (exclusiveClaims_ > 0 || (exclusive && sharedClaims_ > 0)) return false;
    ++(exclusive ? exclusiveClaims_ : sharedClaims_);
    return true;
}

// The caller passes the generation its claim was made under. If a claim from generation 4 is
// released after retire() has moved on to 5, the counts stay as they are, so a late release cannot
// take away a claim made since.
void Device::release(bool exclusive, std::uint32_t generation) {
    std::lock_guard lock(mutex_);
    if (generation != generation_) return;  // claims of an older generation were dropped with it
    int& claims = exclusive ? exclusiveClaims_ : sharedClaims_;
    if (claims > 0) --claims;
}

bool Device::hasClaims() const {
    std::lock_guard lock(mutex_);
    return exclusiveClaims_ + sharedClaims_ > 0;
}

void Device::retire() {
    std::lock_guard lock(mutex_);
    ++generation_;
    exclusiveClaims_ = sharedClaims_ = 0;
}

// ---------------------------------------------------------------------------------------------
// SCSI face

ScsiAnswer Device::scsi(BusKind bus, std::span<const std::uint8_t> cdb, DataDir dir, std::span<std::uint8_t> data,
                        std::size_t senseCapacity) {
    // Held for the whole command, so everything called below, such as execute(), tick() and
    // appendLog(), works on state that is already locked.
    std::lock_guard lock(mutex_);
    ScsiAnswer answer;
    // Refused before fault matching, so such a call leaves no log line and does not advance the
    // countdowns.
    if (bus == BusKind::Usb) {
        answer.hostError = kGenFailure;
        return answer;
    }
    const std::uint8_t opcode = cdb.empty() ? 0xFF : cdb[0];
    auto fault = faults_.match(opcode, dataTypeOf(cdb));
    std::string note = fault ? "fault: " + fault->text : std::string{};
    // This fault and the next two return before execute() and tick(): the command has no effect,
    // pending attention conditions stay pending and no countdown moves.
    if (fault && fault->effect.transportFailure) {
        answer.hostError = kGenFailure;
        logUnanswered(cdb, "transport failure", note);
        return answer;
    }
    // The same steps as retire(), done in place because the mutex is already held. Claims made
    // before this point belong to the old generation, and their later release is ignored.
    if (fault && fault->effect.reenumerate) {
        ++generation_;
        exclusiveClaims_ = sharedClaims_ = 0;
        answer.hostError = kDeviceNotConnected;
        logUnanswered(cdb, "device re-enumerated", note);
        return answer;
    }

    if (fault && fault->effect.srbStatus) {
        // The adapter gave up: no target status, nothing moved.
        answer.srbStatus = *fault->effect.srbStatus;
        answer.adapterStatus = fault->effect.adapterStatus;
        // An ASPI caller learns of this from the SRB status alone; on the other buses the host
        // error is set as well.
        if (bus != BusKind::Aspi) answer.hostError = kIoDevice;
        logUnanswered(cdb, "adapter gave up", note);
        return answer;
    }

    Outcome outcome;
    bool senseless = false;
    // The first matching effect wins, in the order SRB error, sense, busy, short transfer. The
    // first three make up the outcome without calling execute(), yet the command still counts for
    // tick() and is logged in full.
    if (fault && fault->effect.srbError) {
        outcome.status = kCheckCondition;
        senseless = true;
    } else if (fault && fault->effect.sense) {
        outcome = Outcome{kCheckCondition, buildSense(*fault->effect.sense), 0};
    } else if (fault && fault->effect.busy) {
        outcome = busy();
    } else if (fault && fault->effect.shortBytes && dir == DataDir::In) {
        // The device answers in full, but only the first bytes of its answer reach the caller:
        // the rest of the caller's buffer keeps what it held.
        std::vector<std::uint8_t> reply(data.begin(), data.end());
        outcome = execute(cdb, dir, reply);
        // With a limit of 8 and an answer of 36 bytes, 8 bytes are copied back and 8 is reported
        // as moved.
        outcome.moved = std::min(outcome.moved, *fault->effect.shortBytes);
        std::copy_n(reply.begin(), outcome.moved, data.begin());
    } else {
        commandNote_.clear();
        outcome = execute(cdb, dir, data);
        if (!commandNote_.empty()) note += note.empty() ? commandNote_ : ", " + commandNote_;
    }
    // For data-in this was already done above. It matters for the other directions, where the
    // command ran on the complete data and only the reported count is lowered.
    if (fault && fault->effect.shortBytes) outcome.moved = std::min(outcome.moved, *fault->effect.shortBytes);
    // Runs after the command, so a command still sees the countdown value from before its own
    // step. Failed commands count too.
    tick();

    // Model 9 keeps the sense of a failed command for the REQUEST SENSE that its driver sends.
    if (isModel9() && outcome.status != kGood && outcome.sense) pendingSense_ = outcome.sense;
    answer.targetStatus = outcome.status;
    answer.bytesTransferred = outcome.moved;
    // Sense is handed over only with CHECK CONDITION. A BUSY outcome never carries it, and the
    // fault without sense suppresses it, which also keeps the autosense flag out of the SRB status
    // below.
    const bool withSense = outcome.status == kCheckCondition && !senseless && outcome.sense;
    if (withSense) {
        // A sense area smaller than the sense data receives just the leading bytes.
        const std::size_t n = std::min(senseCapacity, outcome.sense->size());
        answer.sense.assign(outcome.sense->begin(), outcome.sense->begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (bus == BusKind::Aspi) {
        // ASPI completes the request itself: SS_COMP, or SS_ERR with the target status (and the
        // sense data in the request's sense area).
        answer.srbStatus = outcome.status == kGood ? kSrbSuccess : kSrbError;
    } else if (outcome.status == kGood) {
        answer.srbStatus = kSrbSuccess;
    } else {
        // The still-image driver fails the I/O control and says why in the SRB status.
        answer.hostError = kIoDevice;
        answer.srbStatus = outcome.status == kBusy ? kSrbBusy
                                                   : static_cast<std::uint8_t>(kSrbError | (withSense ? kAutosenseValid : 0));
    }
    if (senseless) note += " (SRB error without sense)";
    appendLog(cdb, dir, data.size(), outcome, note, dir == DataDir::Out ? data : std::span<std::uint8_t>{});
    // Comes last, when the answer and the log line of this command are already complete.
    reenumerateIfDue();
    return answer;
}

// Builds a CHECK CONDITION outcome with nothing moved. A condition name that is not found falls
// back to a default SenseCondition.
Device::Outcome Device::check(std::string_view condition) {
    auto c = findCondition(condition);
    return Outcome{kCheckCondition, buildSense(c ? *c : SenseCondition{}), 0};
}

// Busy takes one of three forms: the retry condition on model type 9, a bare BUSY status, or CHECK
// CONDITION with the becoming-ready sense. With the bare status the sense is kept in
// pendingSense_, because the outcome itself carries none.
Device::Outcome Device::busy() {
    if (scenario_.model->modelType == 9) return check(cond::RetryLater);
    if (scenario_.busyAsStatus) {
        pendingSense_ = buildSense(*findCondition(cond::BecomingReady));
        return Outcome{kBusy, std::nullopt, 0};
    }
    return check(cond::BecomingReady);
}

// A buffer shorter than the reply is not an error: 36 bytes sent into a buffer of 5 give GOOD with
// 5 moved.
Device::Outcome Device::send(std::span<std::uint8_t> data, const std::vector<std::uint8_t>& bytes) {
    std::size_t n = std::min(bytes.size(), data.size());
    std::copy_n(bytes.begin(), n, data.begin());
    return Outcome{kGood, std::nullopt, static_cast<std::uint32_t>(n)};
}

// Device time is counted in commands, not in seconds, and each countdown stops at zero. The caller
// holds the mutex.
void Device::tick() {
    if (motionLeft_ > 0) --motionLeft_;
    if (m9_.settingUpLeft > 0) --m9_.settingUpLeft;
    if (warmupLeft_ > 0) --warmupLeft_;
}

int Device::positionsInHolder() const {
    switch (holder_) {
    // Half the frame count, rounded up: 5 or 6 frames give 3 positions.
    case Holder::Strip: return (scenario_.frames + 1) / 2;
    case Holder::Slide: case Holder::Feeder: return scenario_.frames;
    case Holder::Medium: return 1;
    case Holder::Aps: return scenario_.apsFrames;
    case Holder::None: return 0;
    }
    return 0;
}

// Checks run from the general to the specific: known opcode, block length, padding, control byte,
// pending attention, and then the command itself. A block that fails an early check therefore
// leaves the pending attention flags set.
Device::Outcome Device::execute(std::span<const std::uint8_t> cdb, DataDir dir, std::span<std::uint8_t> data) {
    if (cdb.empty()) return check(cond::InvalidOpcode);
    const std::uint8_t op = cdb[0];
    const std::size_t length = cdbLengthOf(op);
    if (length == 0) return check(cond::InvalidOpcode);
    // The model-9 firmware takes every block padded to 10 bytes; the SCSI models want exact lengths.
    const bool padded = scenario_.model->modelType == 9 || scenario_.model->modelType == 0;
    if (cdb.size() < length || (!padded && cdb.size() != length)) return check(cond::InvalidFieldInCdb);
    // Padding beyond the command's own length must be zero. For models that need exact lengths
    // nothing is left to check here.
    for (std::size_t i = length; i < cdb.size(); ++i)
        if (cdb[i] != 0) return check(cond::InvalidFieldInCdb);
    if (isModel9()) return execute9(cdb.first(length), dir, data);  // its SCAN carries flags in the control byte
    if (cdb[length - 1] != 0) return check(cond::InvalidFieldInCdb);  // control byte
    cdb = cdb.first(length);

    // Each flag fails one command and is cleared by it, one per command in this order. After a
    // power-on and a holder change, two TEST UNIT READY commands fail with different sense and the
    // third is carried out. INQUIRY and REQUEST SENSE pass this block without clearing a flag.
    if (op != opInquiry && op != opRequestSense) {
        if (powerOnPending_) { powerOnPending_ = false; return check(cond::PowerOn); }
        if (holderChangedPending_) { holderChangedPending_ = false; return check(cond::HolderChanged); }
        if (coverOpenedPending_) { coverOpenedPending_ = false; return check(cond::CoverOpened); }
    }
    switch (op) {
    case opInquiry: return inquiry(cdb, dir, data);
    case opRequestSense: return requestSense(cdb, dir, data);
    case opTestUnitReady: return testUnitReady();
    default: break;
    }
    // Models outside the SCSI family answer only the three commands above.
    if (scenario_.model->family != Family::Scsi) return check(cond::InvalidOpcode);
    switch (op) {
    case opModeSelect: return modeSelect(cdb, dir, data);
    case opModeSense: return modeSense(cdb, dir, data);
    case opSetWindow: return setWindow(cdb, dir, data);
    case opRead: return read(cdb, dir, data);
    case opObjectPosition: return objectPosition(cdb);
    default: return check(cond::InvalidOpcode);
    }
}

// ---------------------------------------------------------------------------------------------
// Control

bool Device::addFault(std::string_view rule) {
    // Parsed before the lock is taken; a rule that does not parse leaves the fault list unchanged.
    auto parsed = parseFaultRule(rule);
    if (!parsed) return false;
    std::lock_guard lock(mutex_);
    faults_.add(std::move(*parsed));
    return true;
}

bool Device::worldEvent(std::string_view event) {
    std::lock_guard lock(mutex_);
    auto eq = event.find('=');
    // Without an equals sign the key is the whole event and the value is empty, as for "power-on".
    std::string_view key = event.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view{} : event.substr(eq + 1);
    // The film cleaned (or dusted) in its holder, so that one session can scan a frame both ways;
    // the next scan window shows it.
    if (key == "dust") return setFlag(value, scenario_.film.dust);
    if (isModel9()) return worldEvent9(key, value);
    // The comma expression stores the flag and then returns true. Any other word returns false and
    // leaves the flag alone.
    auto openClosed = [&](bool& flag) {
        if (value == "open") return flag = true, true;
        if (value == "closed") return flag = false, true;
        return false;
    };
    if (key == "holder") {
        static constexpr std::pair<std::string_view, Holder> holders[] = {
            {"medium", Holder::Medium}, {"aps", Holder::Aps}, {"strip", Holder::Strip},
            {"slide", Holder::Slide},   {"feeder", Holder::Feeder}, {"none", Holder::None}};
        for (auto [name, kind] : holders) {
            if (name != value) continue;
            // Refused before any state changes, so the current holder stays in place.
            if (kind == Holder::Aps && !scenario_.model->hasAps) return false;
            holder_ = kind;
            // Set even if the same holder is named again, so the event also acts as taking it out
            // and putting it back: position, feeder counters and scan window start afresh.
            holderChangedPending_ = true;
            position_ = 0;
            apsLoaded_ = false;
            feederNext_ = 1;
            feederInPlace_ = 0;
            window_.reset();
            return true;
        }
        return false;
    }
    if (key == "door") return openClosed(doorOpen_);
    if (key == "lid") return openClosed(lidOpen_);
    if (key == "cover") {
        if (!openClosed(coverOpen_)) return false;
        // Only opening raises the attention; closing the cover does not withdraw one that is still
        // pending.
        if (coverOpen_) coverOpenedPending_ = true;
        return true;
    }
    // Restarts warm-up and calibration from the scenario and drops the scan window and kept sense.
    // The holder, its position and the door, lid and cover flags stay as they are.
    if (key == "power-on" && value.empty()) {
        powerOnPending_ = true;
        warmupLeft_ = scenario_.warmupPolls;
        motionLeft_ = 0;
        calibrationDue_ = scenario_.calibrationDue;
        window_.reset();
        pendingSense_.reset();
        return true;
    }
    if (key == "best-focus") return setBestFocus(value);
    if (key == "calibration") {
        if (value == "due") return calibrationDue_ = true, true;
        if (value == "due35") return due35_ = true, true;
        if (value == "due-medium") return dueMedium_ = true, true;
        return false;
    }
    return false;
}

// "3:-120" sets focus -120 for position 3. Values outside the sweep, whose limits are included,
// are refused, and a second event for the same position replaces the first.
bool Device::setBestFocus(std::string_view value) {  // <holder position>:<focus>
    const auto colon = value.find(':');
    int position = 0, focus = 0;
    if (colon == std::string_view::npos || !parseInt(value.substr(0, colon), position) ||
        !parseInt(value.substr(colon + 1), focus) || focus < kFocusSweepMin || focus > kFocusSweepMax)
        return false;
    bestFocusSet_[position] = focus;
    return true;
}

// The locking entry for outside callers; code that already holds the mutex uses bestFocusAt().
int Device::bestFocus(int position) const {
    std::lock_guard lock(mutex_);
    return bestFocusAt(position);
}

// A value set by an event comes first, for all models. Otherwise the remainder from 0 to 300 is
// shifted to -150 to 150, within the sweep's -200 to 200.
int Device::bestFocusAt(int position) const {
    if (const auto set = bestFocusSet_.find(position); set != bestFocusSet_.end()) return set->second;
    if (isModel9()) return 0;  // the USB model's frames lie at the optics' middle position
    // Frames differ from one another, but each lies well inside the sweep.
    return static_cast<int>(mix(scenario_.film.seed, static_cast<std::uint64_t>(position), 0xF0C5) % 301) - 150;
}

// Draws from the same sequence_ counter as appendLog(), so answered and unanswered commands share
// one numbering.
void Device::logUnanswered(std::span<const std::uint8_t> cdb, std::string_view what, const std::string& note) {
    addLogLine(std::to_string(++sequence_) + " " + std::string(opcodeName(cdb.empty() ? std::uint8_t{0xFF} : cdb[0])) +
               " [" + hex(cdb) + "] -> " + std::string(what) + " (" + note + ")");
}

std::string Device::log() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& line : log_) out += line + "\n";
    return out;
}

void Device::appendLog(std::span<const std::uint8_t> cdb, DataDir dir, std::size_t length, const Outcome& outcome,
                       const std::string& note, std::span<const std::uint8_t> dataOut) {
    // Indexed by the numeric value of DataDir, so the order must follow that enum.
    static constexpr const char* dirs[] = {"none", "in", "out"};
    static constexpr const char* statuses[] = {"GOOD", "CHECK", "BUSY"};
    std::string line = std::to_string(++sequence_) + " " +
                       std::string(opcodeName(cdb.empty() ? std::uint8_t{0xFF} : cdb[0])) + " [" + hex(cdb) + "] " +
                       dirs[static_cast<int>(dir)] + " " + std::to_string(length) + " -> " +
                       statuses[outcome.status == kGood ? 0 : outcome.status == kBusy ? 2 : 1];
    // Bytes 2, 12 and 13 of fixed-format sense data hold the sense key, ASC and ASCQ, printed in
    // the form 2/04/01. The sense must be at least 14 bytes long.
    if (outcome.sense && outcome.status != kGood) {
        char buf[32];
        std::snprintf(buf, sizeof buf, " sense %X/%02X/%02X", (*outcome.sense)[2], (*outcome.sense)[12],
                      (*outcome.sense)[13]);
        line += buf;
    }
    line += " moved " + std::to_string(outcome.moved);
    if (!note.empty()) line += " (" + note + ")";
    // What a command sent, so that tests can read it: its first and last bytes.
    constexpr std::size_t kShown = 16;
    if (!dataOut.empty()) {
        line += " data [" + hex(dataOut.first(std::min(dataOut.size(), kShown))) + "]";
        // The tail never repeats bytes already shown: 20 bytes print as 16 and 4, while 40 print
        // as 16 and 16 with the middle 8 left out.
        if (dataOut.size() > kShown) line += " ... [" + hex(dataOut.last(std::min(dataOut.size() - kShown, kShown))) + "]";
    }
    addLogLine(std::move(line));
}

void Device::addLogLine(std::string line) {
    // The temporary stream closes at the end of the statement, so each line is written out before
    // the next command. This has to come before the move below, which empties the string.
    if (!scenario_.logFile.empty()) std::ofstream(scenario_.logFile, std::ios::app) << line << '\n';
    log_.push_back(std::move(line));
}

} // namespace pexora::sim
