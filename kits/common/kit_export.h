// Marks a kit entry point. Everything else in a kit stays hidden, and each kit's version
// script lists exactly its entry points.
#pragma once

#define PEXORA_KIT_EXPORT __attribute__((visibility("default")))
