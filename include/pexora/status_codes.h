/* The one result family of the device layer's and the scanner library's exports: 0 for
   success, 1-49 for the conditions below. A few exports answer -1 for a call that cannot be
   made at all; that value is not a StatusCode. */
#ifndef PEXORA_STATUS_CODES_H
#define PEXORA_STATUS_CODES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t StatusCode;
enum {
    STATUS_OK = 0,
    STATUS_FAILED = 1,
    STATUS_BAD_PARAMETER = 2,
    STATUS_TIMEOUT = 3,
    STATUS_NO_SCANNER = 4,
    STATUS_NO_HOLDER = 5,
    STATUS_NO_FILM = 6,
    STATUS_NO_MEMORY = 7,
    STATUS_CANCELLED = 8,
    STATUS_HOLDER_MISMATCH = 9,
    STATUS_NO_FRAME = 10,
    STATUS_HOLDER_DOOR_OPEN = 11,
    STATUS_HARDWARE_ERROR = 12,
    STATUS_DEVICE_BUSY = 13,
    STATUS_LAMP_OVERCURRENT = 14,
    STATUS_LED_ERROR = 15,
    STATUS_HOME_NOT_FOUND = 16,
    STATUS_FOCUS_HOME_NOT_FOUND = 17,
    STATUS_OPTICS_DRIVE_ERROR = 18,
    STATUS_SETUP_FAILED = 19,
    STATUS_DISK_FULL = 20,
    STATUS_FILE_ERROR = 21,
    STATUS_BUS_ERROR = 22,
    STATUS_ICE_FAILED = 23,
    STATUS_ROCGEM_FAILED = 24,
    STATUS_NOT_MONITOR_PROFILE = 25,
    STATUS_COLOR_MATCHING_FAILED = 26,
    /* 27-32: the colour library's statuses 16-21, in that order */
    STATUS_PROFILE_ERROR = 27,
    STATUS_PROFILE_NOT_FOUND = 28,
    STATUS_PROFILE_OPEN_FAILED = 29,
    STATUS_PROFILE_BROKEN = 30,
    STATUS_PROFILE_INCOMPLETE = 31,
    STATUS_PROFILE_WRONG_DEVICE = 32,
    STATUS_NOT_READY = 33,
    STATUS_BUSY = 34,
    STATUS_HOLDER_CHANGED = 35,
    STATUS_APS_LID_OPEN = 36,
    STATUS_APS_LID_OPEN2 = 37,
    STATUS_FRAME_ADVANCE_ERROR = 38,
    STATUS_REWIND_ERROR = 39,
    STATUS_LAMP_COVER_OPENED = 40,
    STATUS_REMOVE_HOLDER = 41,
    STATUS_CLOSE_FRONT_DOOR = 42,
    STATUS_DOOR_TO_APS = 43,
    STATUS_DOOR_TO_35MM = 44,
    STATUS_SETTING_UP = 45,
    STATUS_CODE_46 = 46,
    STATUS_LAMP_COVER_OPEN = 47,
    STATUS_SCAN_ENDED = 48,
    STATUS_FEEDER_EJECT_BLOCKED = 49
};

/* Number of codes (0-49); a table indexed by StatusCode has this many entries. */
#define STATUS_CODE_COUNT 50

#ifdef __cplusplus
}
#endif

#endif
