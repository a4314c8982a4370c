/*
 * Settles on one identifier by trying the process cache, the local dictionary, a vote over the
 * slots and finally the engine, ending early when one of the first two has it. Past those it may
 * publish to a free slot and save the dictionary, so that a later launch can stop at the
 * dictionary. The mutex covers each single access to the cache, not a lookup as a whole. Changes
 * to the dictionary from outside a lookup must clear the cache afterwards, or the old answer stays
 * in use.
 */
#include "paylane/identity/DVCIDCommonUDID.h"

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "paylane/identity/DVCIDHelper.h"
#include "paylane/identity/DVCIDMain.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Describe.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Uuid.h"
#include "platform/security/Digest.h"
#include "platform/security/Random.h"

namespace {

std::mutex cacheMutex;
// Lives for the process: threads still read it while the process exits.
std::optional<std::string>& sharedCache = ns::processWide<std::optional<std::string>>();

// Returns a copy made under the lock, so the caller's text stays good when another thread replaces
// or clears the cache.
std::optional<std::string> cached() {
  std::lock_guard lock(cacheMutex);
  return sharedCache;
}

void setCache(std::optional<std::string> value) {
  std::lock_guard lock(cacheMutex);
  sharedCache = std::move(value);
}

ns::Date now() {
  return ns::Date(
      std::chrono::duration<double>(ns::Clock::current()->wallNow().time_since_epoch()).count());
}

// A null `error` means the caller does not want the reason, as when value() is used. It is filled
// in on success too, with code 0.
void setError(ns::ErrorPtr* error, long code, const std::string& text) {
  if (!error) return;
  *error = ns::Error::errorWithDomain(DVCIDCommonUDID::kErrorDomain, code,
                                      ns::Dictionary{{"description", ns::Value(text)}});
}

std::string slotName(int slot) { return DVCIDCommonUDID::kSlotPrefix + std::to_string(slot); }

// Null when the key holds no string. The pointer is to be used only while `dict` is alive and
// unchanged.
const std::string* stringIn(const ns::Dictionary& dict, const char* key) {
  return dict.objectForKey(key).asString();
}

// What the slots say: the identifiers with their counts (in the order first seen), the first
// slot free for publishing, and this app's own slot with its opt-out date.
struct SlotVisit {
  std::vector<std::pair<std::string, int>> counts;
  std::optional<std::string> available;
  std::optional<std::string> ownSlot;
  ns::Value ownOptOut;
  bool ownSeen = false;

  std::optional<std::string> winner() const {
    // The most frequent; among equals the one seen first, so the answer is the same everywhere.
    const std::pair<std::string, int>* best = nullptr;
    for (const auto& entry : counts) {
      // Strictly greater keeps the earlier entry on a tie: counts of A 2, B 3, C 3 yield B.
      if (!best || entry.second > best->second) best = &entry;
    }
    if (!best) return std::nullopt;
    return best->first;
  }
};

// Goes through all the slot names in number order and gathers votes, the lowest free slot and this
// app's own slot in one pass.
SlotVisit visitSlots(const std::string& appId) {
  SlotVisit visit;
  try {
    for (int slot = 0; slot < DVCIDCommonUDID::kSlotCount; ++slot) {
      const std::string name = slotName(slot);
      // Passing false looks the slot up without creating it, so a scan leaves no empty pasteboards
      // behind.
      const auto pasteboard = dev::Pasteboard::pasteboardWithName(name, false);
      if (!pasteboard) {
        if (!visit.available) visit.available = name;
        // A gap does not end the scan, because higher slots may still hold votes.
        continue;
      }
      const ns::Dictionary dict = DVCIDCommonUDID::_getDictFromPasteboard(pasteboard);
      const ns::Value& id = dict.objectForKey(DVCIDCommonUDID::kIdentifierKey);
      if (!DVCIDCommonUDID::isIdentifier(id)) {
        if (!visit.available) visit.available = name;
      } else {
        // The dereference relies on isIdentifier having accepted nothing but strings.
        const std::string& text = *id.asString();
        bool counted = false;
        // Merges equal texts: slots carrying A, B, A end as (A, 2), (B, 1).
        for (auto& entry : visit.counts) {
          if (entry.first == text) {
            ++entry.second;
            counted = true;
          }
        }
        if (!counted) visit.counts.emplace_back(text, 1);
      }
      // Looked at even when the slot has no usable identifier, so the app's own slot is recognised
      // by its app id alone. If several slots carry that id, the last one visited is kept.
      const std::string* slotApp = stringIn(dict, DVCIDCommonUDID::kAppUidKey);
      if (slotApp && *slotApp == appId) {
        visit.ownSlot = name;
        visit.ownSeen = true;
        visit.ownOptOut = dict.objectForKey(DVCIDCommonUDID::kOptOutKey);
      }
    }
  } catch (const std::exception&) {
    // A slot that cannot be read ends the visit; what was gathered so far still counts.
  }
  return visit;
}

}  // namespace

bool DVCIDCommonUDID::isIdentifier(const ns::Value& value) {
  const std::string* text = value.asString();
  return text && DVCIDHelper::recordFromIdentifier(*text).has_value();
}

std::optional<std::string> DVCIDCommonUDID::value() { return valueWithError(nullptr); }

std::optional<std::string> DVCIDCommonUDID::valueWithError(ns::ErrorPtr* error) {
  if (auto hit = cached()) {
    setError(error, 0, "CommonUDID in cache from first call");
    return hit;
  }

  auto defaults = ns::UserDefaults::standard();
  // A local value that is not a dictionary counts as absent (and is replaced below).
  std::optional<ns::Dictionary> local;
  std::optional<std::string> ownSlot;
  ns::Value optOut;
  // Kept in a named variable because `dict` points into it.
  const ns::Value stored = defaults->objectForKey(kDefaultsKey);
  if (const ns::Dictionary* dict = stored.asDictionary()) {
    local = *dict;
    if (const std::string* slot = stringIn(*dict, kSlotKey)) ownSlot = *slot;
    optOut = dict->objectForKey(kOptOutKey);
    const ns::Value& id = dict->objectForKey(kIdentifierKey);
    if (isIdentifier(id)) {
      setCache(*id.asString());
      return *id.asString();
    }
    // Anything else there counts as absent, and is not published along with the dictionary.
    if (!id.isNil()) local->removeObjectForKey(kIdentifierKey);
  }

  // Taken once, so the scan, a new dictionary and the opt-out text agree: without a stored
  // default, appUid() makes a different UUID on each call.
  const std::string appId = appUid();
  const SlotVisit visit = visitSlots(appId);
  if (visit.ownSeen) {
    ownSlot = visit.ownSlot;
    if (!optOut.isNil()) optOut = visit.ownOptOut;
  }

  std::optional<std::string> identifier = visit.winner();
  // A temporary engine is enough, since its cache belongs to the process and not to the object.
  if (!identifier) identifier = DVCIDMain().value();

  bool save = false;
  if (!local) {
    // Only a new dictionary must have an identifier. With an existing one the lookup goes on
    // without it and can return nil.
    if (!identifier)
      throw std::runtime_error("no device identifier to keep in the local dictionary");
    local = ns::Dictionary{{kIdentifierKey, ns::Value(*identifier)},
                           {kAppUidKey, ns::Value(appId)},
                           {kCreatedKey, ns::Value(now())}};
    save = true;
  }

  // Publish only into a free slot (or one without an identifier), never over another's identifier.
  if (visit.available && (!ownSlot || *ownSlot == *visit.available)) {
    // `true` creates the slot if needed. An app with a recorded slot gets here only when that slot
    // is the first free one, so it does not spread over several: with com.DVCID.5 recorded and
    // com.DVCID.2 free, nothing is published.
    const auto pasteboard = dev::Pasteboard::pasteboardWithName(*visit.available, true);
    if (pasteboard) {
      // Without this a named pasteboard lasts only until the app that created it quits, and other
      // apps would lose the vote.
      if (!pasteboard->persistent()) pasteboard->setPersistent(true);
      // Set before _setDict, so the published copy names its slot as well.
      local->setObject(kSlotKey, ns::Value(*visit.available));
      save = true;
      if (identifier) _setDict(*local, pasteboard);
    }
  }

  // Comes after publishing, so that the slot name is saved in the same write.
  if (save) {
    defaults->setObject(ns::Value(*local), kDefaultsKey);
    defaults->synchronize();
  }

  // An opt-out changes the answer only; saving and publishing above have run as for any other app.
  if (!optOut.isNil()) {
    setError(error, 1,
             ns::format("Application with unique id %@ is opted-out from CommonUDID as of %@",
                        appId, ns::describe(optOut)));
    // At 40 characters this text fails isIdentifier, which wants 24, so it cannot be taken for a
    // real identifier.
    const std::string zeros(40, '0');
    setCache(zeros);
    return zeros;
  }
  setError(error, 0, "CommonUDID succesfully retrieved");
  setCache(identifier);
  return identifier;
}

void DVCIDCommonUDID::reset() {
  setCache(std::nullopt);
  auto defaults = ns::UserDefaults::standard();
  defaults->removeObjectForKey(kAppUidKey);
  defaults->removeObjectForKey(kDefaultsKey);
  defaults->synchronize();
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const std::string name = slotName(slot);
    // The slot is removed whoever published it; names without a pasteboard are passed over.
    if (dev::Pasteboard::pasteboardWithName(name, false)) {
      dev::Pasteboard::removePasteboardWithName(name);
    }
  }
  // removeDvcid also clears the engine's process cache. Without that, the next lookup in this
  // process would get the old identifier straight back.
  DVCIDMain engine;
  engine.preInit();
  engine.removeDvcid();
}

void DVCIDCommonUDID::setOptOut(bool optOut) {
  // Called for its side effect: an uncached lookup creates the local dictionary when there is
  // none. If it throws, nothing below is changed.
  value();
  auto defaults = ns::UserDefaults::standard();
  ns::Dictionary local;
  if (const ns::Dictionary* dict = defaults->objectForKey(kDefaultsKey).asDictionary())
    local = *dict;
  if (optOut)
    local.setObject(kOptOutKey, ns::Value(now()));
  else
    local.removeObjectForKey(kOptOutKey);
  defaults->setObject(ns::Value(local), kDefaultsKey);
  defaults->synchronize();
  // Cleared last, so the next lookup reads the dictionary just saved.
  setCache(std::nullopt);
}

std::string DVCIDCommonUDID::appUid() {
  if (auto uid = ns::UserDefaults::standard()->stringForKey(kAppUidKey)) return *uid;
  return ns::uuidString();
}

ns::Dictionary DVCIDCommonUDID::_getDictFromPasteboard(
    const std::shared_ptr<dev::Pasteboard>& pasteboard) {
  // Each failed step gives an empty dictionary, which visitSlots reads as a slot without
  // identifier or app id, so foreign content needs no special case.
  if (!pasteboard) return {};
  const auto data = pasteboard->dataForPasteboardType(kSlotType);
  if (!data) return {};
  const ns::Value archived = ns::KeyedUnarchiver::unarchiveObjectWithData(*data);
  if (const ns::Dictionary* dict = archived.asDictionary()) return *dict;
  return {};
}

void DVCIDCommonUDID::_setDict(const ns::Dictionary& dict,
                               const std::shared_ptr<dev::Pasteboard>& pasteboard) {
  if (!pasteboard) return;
  // When archiving yields nothing, the slot keeps its previous content.
  if (const auto data = ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(dict))) {
    pasteboard->setData(*data, kSlotType);
  }
}

// Reads the dictionary alone; neither the cache nor an opt-out date is consulted.
std::optional<std::string> DVCIDCommonUDID::getDVCIDFromNSUserDefaults() {
  const ns::Value stored = ns::UserDefaults::standard()->objectForKey(kDefaultsKey);
  const ns::Value& id = stored.objectForKey(kIdentifierKey);
  if (!isIdentifier(id)) return std::nullopt;
  return *id.asString();
}

std::optional<std::string> DVCIDCommonUDID::getDVCIDFromUIPasteboard() {
  // The app id affects only the own-slot fields of the visit, not the winner.
  return visitSlots(appUid()).winner();
}

std::string DVCIDCommonUDID::_generateFreshCommonUDID() {
  // MD5 gives 32 digits and %08x pads the rest to 8, so 0x1f becomes 0000001f and the total stays
  // 40. isIdentifier refuses such a text for its length.
  return cc::md5Hex(ns::uuidString()) + ns::format("%08x", cc::randomUInt32());
}

void DVCIDCommonUDID::resetCacheForTesting() { setCache(std::nullopt); }
