// Fault injection: rules matched by command and occurrence.
//
// Rule text: "<command>[#<n>|#*] -> <effect>[ <effect>...]"
//   command: INQUIRY, TEST_UNIT_READY, REQUEST_SENSE, MODE_SELECT, MODE_SENSE, SET_WINDOW, READ,
//            SEND, OBJECT_POSITION, RESERVE_UNIT, RELEASE_UNIT, SCAN, ANY, or an opcode such as 0x28;
//            on the USB face the same names. READ and SEND may name their data type: "READ 0x87#2".
//   #n: the n-th matching command after the rule was injected (1-based; default 1); #*: every one.
//   effects:
//     sense=<condition name>         CHECK CONDITION with that sense (the command is not executed)
//     status=busy                    BUSY status (sense from the condition given, else becoming-ready)
//     short=<bytes>                  the data phase moves only that many bytes (the command executes)
//     transport-failure              the pass-through fails; nothing reaches the device
//     srb-error                      SRB error without autosense (the command is not executed)
//     srb=selection-timeout|timeout|aborted   the adapter gives up on the command: that SRB status
//                                    (and host adapter status); nothing reaches the device
//     no-event                       the USB status event never comes
//     reenumerate                    the device drops off the bus: every open handle fails until reopened
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/src/sense.h"

namespace pexora::sim {

struct FaultEffect {
    std::optional<SenseCondition> sense;
    bool busy = false;
    std::optional<std::uint32_t> shortBytes;
    bool transportFailure = false;
    bool srbError = false;
    std::optional<std::uint8_t> srbStatus;     // srb=...: SRB status without a target answer
    std::uint8_t adapterStatus = 0;
    bool noEvent = false;
    bool reenumerate = false;
};

struct FaultRule {
    int opcode = -1;          // -1 matches any command
    int dataType = -1;        // READ/SEND data type; -1 matches any
    int occurrence = 1;       // 0 = every
    int seen = 0;
    FaultEffect effect;
    std::string text;
};

std::optional<FaultRule> parseFaultRule(std::string_view text);
std::optional<int> opcodeByName(std::string_view name);
std::string_view opcodeName(std::uint8_t opcode);

class FaultTable {
public:
    void add(FaultRule rule) { rules_.push_back(std::move(rule)); }
    // Counts the command against every rule and returns the effect of the first rule that fires.
    std::optional<FaultRule> match(std::uint8_t opcode, int dataType = -1);

private:
    std::vector<FaultRule> rules_;
};

} // namespace pexora::sim
