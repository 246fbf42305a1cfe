// A defect-correction kit that lacks its last entry point, DICENeedOutputBuff. It counts the
// calls a binding must never make on an incomplete kit.
#include <cstdint>

#include "pexora/kit_records.h"

namespace {
// Offers a binding the defect-correction entry points with fixed answers and does no image work. A
// binding that looks up the full set fails on the one that is absent, so DICENeedOutputBuff must
// stay out for the kit to serve its test. This counter is a balance: DICELoad adds one and
// DICEUnload takes one away, and the test reads it through PxIncompleteKitLoads.
int loads = 0;
int engine = 0;
}

extern "C" {
// C linkage keeps the plain name, which the test passes as a string to find this function in the
// loaded library.
__attribute__((visibility("default"))) int32_t PxIncompleteKitLoads() { return loads; }
__attribute__((visibility("default"))) int32_t DICELoad() { ++loads; return 0; }
__attribute__((visibility("default"))) int32_t DICEUnload() { --loads; return 0; }
__attribute__((visibility("default"))) int32_t DICEVersion() { return 1; }
// Each call hands out the address of the same static, so the handle is not null and there is
// nothing for DICEDelete to free.
__attribute__((visibility("default"))) DiceHandle DICENew(int32_t) { return &engine; }
__attribute__((visibility("default"))) int32_t DICEDelete(DiceHandle) { return 0; }
__attribute__((visibility("default"))) int32_t DICEInit(DiceHandle, const DiceParams*, DiceReply*) { return 0; }
__attribute__((visibility("default"))) int32_t DICEBegin(DiceHandle, int32_t, int32_t) { return 0; }
__attribute__((visibility("default"))) int32_t DICEEnd(DiceHandle) { return 0; }
__attribute__((visibility("default"))) int32_t DICEAbort(DiceHandle) { return 0; }
__attribute__((visibility("default"))) int32_t DICEProcess(DiceHandle) { return 0; }
__attribute__((visibility("default"))) int32_t DICEComplete(DiceHandle) { return 1; }
__attribute__((visibility("default"))) int32_t DICEQueueInputBuff(DiceHandle, uint16_t*, uint16_t*, uint16_t*, uint16_t*) { return 1; }
__attribute__((visibility("default"))) int32_t DICEQueueOutputBuff(DiceHandle, uint16_t*, uint16_t*, uint16_t*) { return 1; }
__attribute__((visibility("default"))) int32_t DICEDequeueInputBuff(DiceHandle, DiceBufferDesc*) { return 0; }
__attribute__((visibility("default"))) int32_t DICEDequeueOutputBuff(DiceHandle, DiceBufferDesc*) { return 0; }
__attribute__((visibility("default"))) int32_t DICENeedInputBuff(DiceHandle) { return 0; }
}
