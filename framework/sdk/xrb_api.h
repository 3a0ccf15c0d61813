#pragma once

// The host framework's classes and functions belong to the host process. A
// plug-in built with hidden visibility still sees them with default
// visibility, so that the host's definitions, vtables and type information
// are the ones it uses, not copies of its own.
#define XRB_API __attribute__((visibility("default")))
