// A request the ASPI transport gives up after its time limit: ASPI may still complete it later,
// so the completion event it signals must still be the request's own, never a descriptor that
// the process has opened since for something else.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "transport/src/aspi_transport.h"

namespace pexora::transport::test {
namespace {

// An ASPI manager with one adapter that accepts every request and holds it, unfinished.
AspiExecScsiCmd* heldRequest = nullptr;
std::uint32_t oneAdapter() { return std::uint32_t{ASPI_SS_COMP} << 8 | 1; }
std::uint32_t holdRequest(void* srb) {
    heldRequest = static_cast<AspiExecScsiCmd*>(srb);
    return ASPI_SS_PENDING;
}

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

TEST(AspiCompletion, ALateCompletionSignalsOnlyItsOwnEvent) {
    AspiTransport transport(oneAdapter, holdRequest, std::chrono::milliseconds(20));
    const std::uint8_t testUnitReady[6] = {};
    std::uint8_t sense[SCSI_SENSE_LENGTH] = {};
    ScsiRequest request{};
    request.cdb = testUnitReady;
    request.cdbLength = 6;
    request.direction = SCSI_DIRECTION_NONE;
    request.valid = 1;
    request.sense = sense;
    request.senseLength = SCSI_SENSE_LENGTH;
    ASSERT_EQ(transport.ExecuteSrb({0, 3, 0}, request), kFailed);
    ASSERT_NE(heldRequest, nullptr);

    // The process opens a descriptor of its own; then ASPI finishes the request after all.
    const int unrelated = ::eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(unrelated, 0);
    heldRequest->SRB_Status = ASPI_SS_COMP;
    const std::uint64_t one = 1;
    EXPECT_EQ(::write(heldRequest->SRB_PostProc, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    EXPECT_FALSE(readable(unrelated)) << "the late completion reached a descriptor opened since";
    ::close(unrelated);

    // The next request finds it completed and lets it go; the transport frees what is left.
    heldRequest = nullptr;
    EXPECT_EQ(transport.ExecuteSrb({0, 3, 0}, request), kFailed);
    ASSERT_NE(heldRequest, nullptr);
}

} // namespace
} // namespace pexora::transport::test
