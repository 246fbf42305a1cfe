/* The request record of our ASPI manager stand-in (libWnaspi32.so): the execute-command SRB with
   the fields ASPI for Win32 defines, in a C layout of our own (native pointer, completion event
   as an eventfd). The sense area follows the record directly, ASPI_SENSE_AREA_OFFSET bytes from
   its start, and is max(SRB_SenseLen, ASPI_MIN_SENSE_AREA) bytes long. */
#ifndef PEXORA_ASPI_SRB_H
#define PEXORA_ASPI_SRB_H

#include <stdint.h>

#include "pexora/layout_check.h"

#ifdef __cplusplus
extern "C" {
#endif

/* SRB_Cmd */
#define ASPI_SC_EXEC_SCSI_CMD 0x02

/* SRB_Status and the status byte of the entry points' results */
#define ASPI_SS_PENDING 0x00
#define ASPI_SS_COMP 0x01
#define ASPI_SS_ABORTED 0x02
#define ASPI_SS_ERR 0x04
#define ASPI_SS_INVALID_CMD 0x80
#define ASPI_SS_INVALID_HA 0x81
#define ASPI_SS_NO_DEVICE 0x82
#define ASPI_SS_INVALID_SRB 0xE0
#define ASPI_SS_NO_ADAPTERS 0xE8

/* SRB_Flags */
#define ASPI_SRB_DIR_IN 0x08
#define ASPI_SRB_DIR_OUT 0x10
#define ASPI_SRB_EVENT_NOTIFY 0x40

/* SRB_HaStat */
#define ASPI_HASTAT_OK 0x00
#define ASPI_HASTAT_TIMEOUT 0x09
#define ASPI_HASTAT_SEL_TO 0x11
#define ASPI_HASTAT_DO_DU 0x12

#define ASPI_MAX_CDB_LENGTH 16
#define ASPI_MIN_SENSE_AREA 16

typedef struct AspiExecScsiCmd {
    uint8_t SRB_Cmd;          /* ASPI_SC_EXEC_SCSI_CMD */
    uint8_t SRB_Status;       /* ASPI_SS_*; read back after completion */
    uint8_t SRB_HaId;         /* host adapter */
    uint8_t SRB_Flags;        /* ASPI_SRB_* */
    uint32_t SRB_Hdr_Rsvd;
    uint8_t SRB_Target;       /* target id 0-7 */
    uint8_t SRB_Lun;          /* logical unit */
    uint16_t SRB_Rsvd1;
    uint32_t SRB_BufLen;      /* bytes of the data phase */
    uint8_t* SRB_BufPointer;  /* data buffer */
    uint8_t SRB_SenseLen;     /* bytes of sense data wanted in the sense area */
    uint8_t SRB_CDBLen;       /* command block length, at most ASPI_MAX_CDB_LENGTH */
    uint8_t SRB_HaStat;       /* ASPI_HASTAT_* after completion */
    uint8_t SRB_TargStat;     /* SCSI status byte after completion */
    int32_t SRB_PostProc;     /* completion event: an eventfd signalled when done; -1 for none */
    uint8_t SRB_Rsvd2[20];
    uint8_t CDBByte[ASPI_MAX_CDB_LENGTH];
} AspiExecScsiCmd;

#define ASPI_SENSE_AREA_OFFSET 72

#if PEXORA_ABI_X86_64
PEXORA_ASSERT_SIZE(AspiExecScsiCmd, ASPI_SENSE_AREA_OFFSET);
PEXORA_ASSERT_OFFSET(AspiExecScsiCmd, SRB_Status, 1);
PEXORA_ASSERT_OFFSET(AspiExecScsiCmd, SRB_HaId, 2);
PEXORA_ASSERT_OFFSET(AspiExecScsiCmd, SRB_Flags, 3);
PEXORA_ASSERT_OFFSET(AspiExecScsiCmd, SRB_Target, 8);
PEXORA_ASSERT_OFFSET(AspiExecScsiCmd, SRB_Lun, 9);
PEXORA_ASSERT_OFFSET(AspiExecScsiCmd, SRB_BufLen, 12);
PEXORA_ASSERT_OFFSET(AspiExecScsiCmd, SRB_BufPointer, 16);
PEXORA_ASSERT_OFFSET(AspiExecScsiCmd, SRB_SenseLen, 24);
PEXORA_ASSERT_OFFSET(AspiExecScsiCmd, SRB_CDBLen, 25);
PEXORA_ASSERT_OFFSET(AspiExecScsiCmd, SRB_HaStat, 26);
PEXORA_ASSERT_OFFSET(AspiExecScsiCmd, SRB_TargStat, 27);
PEXORA_ASSERT_OFFSET(AspiExecScsiCmd, SRB_PostProc, 28);
PEXORA_ASSERT_OFFSET(AspiExecScsiCmd, CDBByte, 52);
#endif

/* GetASPI32SupportInfo: bits 8-15 the status (ASPI_SS_COMP when adapters exist), bits 0-7 the
   number of host adapters. */
typedef uint32_t (*AspiGetSupportInfoFn)(void);
/* SendASPI32Command: ASPI_SS_PENDING when the request was accepted (its outcome is in the SRB
   once the event is signalled), else the refusal's status. */
typedef uint32_t (*AspiSendCommandFn)(void* srb);

#ifdef __cplusplus
}
#endif

#endif
