// Archiving of a model's properties through a keyed coder: every property, filtered by the class's
// allowed and ignored coding names, under its own name. For model classes that archive themselves
// (their encodeWithCoder and initWithCoder call these). Not the dictionary conversion.
#pragma once

#include "modelmap/Model.h"
#include "platform/foundation/KeyedArchiver.h"

namespace TQCoding {

// Encodes each property with a value (nil ones are left out).
void vz_encode(const modelmap::Model& object, ns::KeyedArchiver& coder);
// Decodes each property under its name, else under "_" and its name, and writes what was found.
// A value that does not fit its property is skipped.
void vz_decode(modelmap::Model& object, ns::KeyedUnarchiver& coder);

}  // namespace TQCoding
