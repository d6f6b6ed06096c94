// The record text arrives from a cloud slot and the stored form from the save
// file: neither may crash the client, a rejected text must leave the record
// untouched, and what is accepted must survive its own round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data/Record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  Data::Record record;
  record.NullCreate();
  Data::RecordIdentity identity{"guid", {}, "name"};
  const Data::Record before = record;
  const Data::RecordIdentity identityBefore = identity;
  if (!record.SetData(input, identity)) {
    if (!(record == before) || identity.guid != identityBefore.guid ||
        identity.name != identityBefore.name)
      std::abort();
  } else {
    const std::string text = record.GetData(identity);
    Data::Record again;
    again.NullCreate();
    Data::RecordIdentity identityAgain;
    if (!again.SetData(text, identityAgain)) std::abort();
  }

  if (Data::Record stored; Data::Record::FromJson(input, stored)) {
    stored.NullCreate();
    (void)stored.ToJson();
  }
  return 0;
}
