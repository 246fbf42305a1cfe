/* The simulated film scanners' entry points (lib/libpexorasim.so). The device-port layer binds
 * them by name; tests of any module may use the control functions to inject faults, read the
 * transaction log and change a device's world.
 *
 * Devices live in the library, one per device path (compared case-insensitively), and keep
 * their world across handles until pexsim_reset. Plain C types only; no call throws.
 *
 * Endpoint: "sim:<model>[?key=value&...]", model one of model3, model5, model6, model8, model9
 * (the USB film scanner, on USB and IEEE-1394) or foreign (another maker's device). Keys:
 *   holder=strip|slide|medium|aps|feeder|none   frames=<n> (frames of a strip or slide holder,
 *   slides in the feeder)   aps=15|25|40   film=neg|pos|mono   loaded=0|1 (APS film drawn)
 *   warmup=<polls>   motion=<polls per mechanical move>   busy=check|status
 *   calibration=due|done   target=<SCSI id>   revision=<4 characters>
 *   pattern=scene|ramp|focus   rampstep=<ramp increase per film row, default 4>   seed=<n>
 *   noise=<amplitude>   dust=0|1   scale=<1-64: the scene shrunk that many times>
 *   opening=<tilt, 0-100 thousandths> (the holder covers the film outside each picture, its
 *   opening turned by that slope)   fade=<0-90: percent of density the dyes lost (red most, blue
 *   half, green a quarter)>   grain=<deviation: film grain fixed to the film, the same in every scan>
 *   logfile=<path> (every line of the transaction log is also appended to that file, for tests
 *   that run the programs as processes)
 * The scene: every frame of the film holds one picture of its own (the sun and a magenta letter F
 * at the same place in each), lying where the holder puts that frame (a 35 mm strip, slides, APS,
 * a 6x6 frame in the medium-format holder), with unexposed film base between and around the
 * frames; scale shrinks each picture towards the first corner of its frame's scan window. Each
 * picture is a landscape lying along the film as a camera exposes it: the film rows run from its
 * left edge to its right and its sky lies at the high end of film x, so the scanner's image shows
 * it turned a quarter to the right. Model 3 meets a frame's first film rows first as its carriage
 * moves out; model 8 holds the film turned round, so its carriage meets the last ones first.
 * Models 3 and 8 read across the film from its far edge: a window's x counts from there and its
 * lines arrive mirrored.
 * Every command received counts as one poll of the device's clock.
 *
 * World events: holder=<kind>, door=open|closed, lid=open|closed, cover=open|closed, power-on,
 * calibration=due|due35|due-medium, best-focus=<holder position>:<focus> (the true focus of that
 * frame, -200 to 200); on every model dust=0|1 (the film's dust specks gone or back, from the next
 * scan window on).
 * Model 9: channels=4|3 (three colours with infrared, or three colours whose sensor rows lie apart),
 * firmware=boot (starts in its boot loader and waits for an image: any bytes with "RQ-V2" and the
 * version digits at +16, +18 and +19, followed by their 32-bit byte sum; a good image makes the
 * device drop off the bus and come back with that version). Its world events: holder=aps|strip|
 * slide|none (then "holder-swapped" once and a few polls of setting up), door=open|closed,
 * lid=open, cover=open, lamp=failed|ok, calibration=due, condition=<name> (any condition of
 * sim/src/sense.cpp, reported once by the next command), power-on. Its log notes a SCAN that
 * starts from the far end, and whether its lines come bottom first.
 *
 * Fault rules: "<command>[#<n>|#*] -> <effect> [<effect>...]". The command is INQUIRY,
 * TEST_UNIT_READY, REQUEST_SENSE, MODE_SELECT, MODE_SENSE, SET_WINDOW, READ, SEND,
 * OBJECT_POSITION, RESERVE_UNIT, RELEASE_UNIT, SCAN, ANY or an opcode such as 0x28; READ and SEND
 * may name their data type ("READ 0x87#2", "SEND 0x88"); #n fires on the n-th matching command after the
 * rule was added (default 1), #* on every one. Effects: sense=<condition> (CHECK CONDITION with
 * that sense, for instance sense=lamp-overcurrent; the names are those of sim/src/sense.cpp),
 * status=busy, short=<bytes> (the data phase moves only that many), transport-failure (nothing
 * reaches the device), srb-error (SRB error without sense), srb=selection-timeout|timeout|aborted,
 * no-event (the USB status event never comes), reenumerate (the device drops off the bus; open
 * handles fail until the path is opened again). */
#ifndef PEXORA_SIM_API_H
#define PEXORA_SIM_API_H

#include <stddef.h>
#include <stdint.h>

#define PEXSIM_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define PEXSIM_NOEXCEPT noexcept
extern "C" {
#else
#define PEXSIM_NOEXCEPT
#endif

typedef struct PexSimHandle PexSimHandle;

/* Bus of the path, as the device-port layer's Bus enumeration. */
enum { PEXSIM_BUS_SCSI = 0, PEXSIM_BUS_IEEE1394 = 1, PEXSIM_BUS_USB = 2, PEXSIM_BUS_ASPI = 3 };
enum { PEXSIM_OPEN_EXCLUSIVE = 0, PEXSIM_OPEN_SHARED = 1 };
/* Results of pexsim_open. */
enum { PEXSIM_OK = 0, PEXSIM_BAD_ENDPOINT = 1, PEXSIM_IN_USE = 2, PEXSIM_BAD_ARGUMENT = 3 };
/* Results of the USB transfer calls (the device-port layer's UsbError). */
enum { PEXSIM_USB_OK = 0, PEXSIM_USB_FAILED = 1, PEXSIM_USB_TIMEOUT = 2, PEXSIM_USB_GONE = 3 };

typedef struct PexSimScsiResult {
    uint32_t hostError;        /* Win32-style error number of the I/O control; 0 when it succeeded */
    uint8_t srbStatus;         /* SRB status with bit 0x80 for valid autosense */
    uint8_t adapterStatus;     /* ASPI host adapter status */
    uint8_t targetStatus;      /* SCSI status byte */
    uint8_t reserved;
    uint32_t bytesTransferred; /* data bytes moved */
    uint32_t senseLength;      /* sense bytes written to the caller's sense buffer */
} PexSimScsiResult;

/* Opens a handle on the device at `path`, creating the device from `endpoint` (e.g.
 * "sim:model8?holder=strip&frames=6") when the path has none yet. An existing device whose
 * endpoint text differs is created afresh once no handle is open on it. */
PEXSIM_API int pexsim_open(const char* path, const char* endpoint, int bus, int mode, PexSimHandle** out) PEXSIM_NOEXCEPT;
PEXSIM_API void pexsim_close(PexSimHandle* handle) PEXSIM_NOEXCEPT;

/* SCSI face. direction: 0 none, 1 in, 2 out. Returns 0 (the outcome is in *result), -1 for bad arguments. */
PEXSIM_API int pexsim_scsi_execute(PexSimHandle* handle, const uint8_t* cdb, uint32_t cdbLength, int direction,
                        uint8_t* data, uint32_t dataLength, uint8_t* sense, uint32_t senseCapacity,
                        PexSimScsiResult* result) PEXSIM_NOEXCEPT;
/* The SCSI target id (still-image SCSI and ASPI paths); -1 when the path has none. */
PEXSIM_API int pexsim_target_id(PexSimHandle* handle) PEXSIM_NOEXCEPT;

/* USB face. */
PEXSIM_API int pexsim_usb_descriptor(PexSimHandle* handle, uint8_t descriptor[8]) PEXSIM_NOEXCEPT;
PEXSIM_API int pexsim_usb_bulk_write(PexSimHandle* handle, const uint8_t* data, uint32_t length, uint32_t* moved) PEXSIM_NOEXCEPT;
PEXSIM_API int pexsim_usb_bulk_read(PexSimHandle* handle, uint8_t* data, uint32_t length, uint32_t* moved) PEXSIM_NOEXCEPT;
PEXSIM_API int pexsim_usb_wait_event(PexSimHandle* handle, uint8_t event[8]) PEXSIM_NOEXCEPT;

/* Control. Adds a fault rule (above); returns 0, or -1 for a malformed rule. A rule for a path
 * that has no device yet waits for the device's creation. */
PEXSIM_API int pexsim_inject_fault(const char* path, const char* rule) PEXSIM_NOEXCEPT;
/* A world event, e.g. "holder=none", "door=open", "lid=closed", "power-on"; returns 0 or -1. */
PEXSIM_API int pexsim_world_event(const char* path, const char* event) PEXSIM_NOEXCEPT;
/* The true focus of the frame at a holder position (the focus position at which its focus target
 * is sharpest); 0, or -1 for an unknown path. Every frame's lies within -200..200. */
PEXSIM_API int pexsim_best_focus(const char* path, int position, int* focus) PEXSIM_NOEXCEPT;
/* The transaction log as text, one line per command; a command that sent data shows its first
 * and last 16 bytes. Copies at most size-1 bytes plus a NUL and
 * returns the full length (so a caller can size its buffer); 0 for an unknown path. */
PEXSIM_API size_t pexsim_log(const char* path, char* buffer, size_t size) PEXSIM_NOEXCEPT;
/* Forgets every device (open handles stay valid but report the device gone). */
PEXSIM_API void pexsim_reset(void) PEXSIM_NOEXCEPT;

#ifdef __cplusplus
}
#endif
#endif
