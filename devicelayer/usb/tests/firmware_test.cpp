#include "devicelayer/usb/tests/usb_bench.h"
