/*
 * Answers the decoder's questions about a property from class records and attribute text, without
 * keeping any state.
 */
#include "paylane/rpc/DTJsonHelper.h"

const DTClass* DTJsonHelper::elementClassForContainer(std::string_view name, const ns::Object& object) {
  const DTClass* cls = dtClassOf(object);
  std::optional<const DTClass*> element = cls ? cls->elementClassFor(name) : std::nullopt;
  // An empty optional means that no class answered and raises; a held nullptr counts as an answer
  // and is returned.
  if (!element) {
    std::string className = cls ? cls->name() : object.className();
    throw ns::Exception("NSInvalidArgumentException",
                      "+[" + className + " " + std::string(name) + "ElementClass]: unrecognized selector sent to class");
  }
  return *element;
}

std::string DTJsonHelper::typeStringForProperty(const DTProperty& property) {
  std::string attributes = property.attributes();
  if (attributes.empty() || attributes[0] != 'T') return "";
  std::size_t end = attributes.find(',', 1);
  // "Ti,N" gives "i"; without a comma the rest of the text is the type.
  std::string type = attributes.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  if (type.size() > 63) type.resize(63);
  return type;
}
