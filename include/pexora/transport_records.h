/* Records of the scanner transport: the found-scanner record and the command record that the
   device layer hands to the transport for one command block. */
#ifndef PEXORA_TRANSPORT_RECORDS_H
#define PEXORA_TRANSPORT_RECORDS_H

#include <stdint.h>

#include "pexora/layout_check.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Scanner model code derived from the INQUIRY text; it selects driver class, model profile,
   kits and per-model tables everywhere above the transport. */
typedef int32_t ModelType;
enum {
    MODEL_NONE = 0,
    MODEL_BRINDLE = 3,
    MODEL_ORVALE = 5,
    MODEL_KESTREL = 6,
    MODEL_BRINDLE_PRO = 8,
    MODEL_KESTREL2 = 9
};

/* ScannerInfo.interfaceKind */
enum {
    INTERFACE_NONE = 0,
    INTERFACE_SCSI = 1,
    INTERFACE_IEEE1394 = 2,
    INTERFACE_USB = 3
};

#define SCANNER_MODEL_NAME_SIZE 64
#define SCANNER_REVISION_SIZE 8

/* One found scanner; copied out unchanged through every layer up to the programs. */
typedef struct ScannerInfo {
    ModelType modelType;     /* 0 when none */
    int32_t interfaceKind;   /* INTERFACE_* */
    int32_t scsiAddress;     /* ASPI adapter * 16 + target, or the SCSI target id; else 0 */
    char modelName[SCANNER_MODEL_NAME_SIZE]; /* NUL-terminated display name */
    char revision[SCANNER_REVISION_SIZE];    /* INQUIRY bytes 32-35, then four zero bytes */
} ScannerInfo;

PEXORA_ASSERT_SIZE(ScannerInfo, 84);
PEXORA_ASSERT_OFFSET(ScannerInfo, modelType, 0);
PEXORA_ASSERT_OFFSET(ScannerInfo, interfaceKind, 4);
PEXORA_ASSERT_OFFSET(ScannerInfo, scsiAddress, 8);
PEXORA_ASSERT_OFFSET(ScannerInfo, modelName, 12);
PEXORA_ASSERT_OFFSET(ScannerInfo, revision, 76);

/* ScsiRequest.direction */
enum {
    SCSI_DIRECTION_NONE = 0,
    SCSI_DIRECTION_IN = 1,   /* device to host */
    SCSI_DIRECTION_OUT = 2   /* host to device */
};

/* ScsiRequest.status: the SCSI status byte of the command */
enum {
    SCSI_STATUS_GOOD = 0,
    SCSI_STATUS_CHECK_CONDITION = 2,
    SCSI_STATUS_BUSY = 8
};

#define SCSI_MAX_CDB_LENGTH 16
#define SCSI_SENSE_LENGTH 21 /* the sense length every caller passes */

/* One command with its data phase and sense buffer, built on the caller's stack. The pointers
   are borrowed for the call only. */
typedef struct ScsiRequest {
    const uint8_t* cdb;      /* the command block */
    int32_t cdbLength;       /* 6, 10 or 12; never more than SCSI_MAX_CDB_LENGTH */
    void* data;              /* data buffer; null when there is no data phase */
    uint32_t dataLength;     /* bytes of the data phase */
    int32_t direction;       /* SCSI_DIRECTION_* */
    int32_t status;          /* SCSI_STATUS_*, written by the transport */
    uint8_t valid;           /* must be nonzero, else the request is refused */
    uint8_t autoSense;       /* 1: fetch sense data after a busy status */
    uint8_t reserved1[2];    /* not read */
    uint8_t* sense;          /* sense buffer of at least senseLength bytes */
    int32_t senseLength;     /* size of the sense buffer and allocation length */
    union {
        int32_t reserved;      /* callers write 0; the transport does not read it */
        uint32_t transferred;  /* written by the transport: bytes the data phase moved */
    };
} ScsiRequest;

#if PEXORA_ABI_X86_64
PEXORA_ASSERT_SIZE(ScsiRequest, 56);
PEXORA_ASSERT_OFFSET(ScsiRequest, cdb, 0);
PEXORA_ASSERT_OFFSET(ScsiRequest, cdbLength, 8);
PEXORA_ASSERT_OFFSET(ScsiRequest, data, 16);
PEXORA_ASSERT_OFFSET(ScsiRequest, dataLength, 24);
PEXORA_ASSERT_OFFSET(ScsiRequest, direction, 28);
PEXORA_ASSERT_OFFSET(ScsiRequest, status, 32);
PEXORA_ASSERT_OFFSET(ScsiRequest, valid, 36);
PEXORA_ASSERT_OFFSET(ScsiRequest, autoSense, 37);
PEXORA_ASSERT_OFFSET(ScsiRequest, reserved1, 38);
PEXORA_ASSERT_OFFSET(ScsiRequest, sense, 40);
PEXORA_ASSERT_OFFSET(ScsiRequest, senseLength, 48);
PEXORA_ASSERT_OFFSET(ScsiRequest, reserved, 52);
PEXORA_ASSERT_OFFSET(ScsiRequest, transferred, 52);
#endif

#ifdef __cplusplus
}
#endif

#endif
