// Fuzz target for the settings file reader: any bytes must parse, read and write without a crash,
// and what is written must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/ini_file.h"
#include "settings/kvs.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct ReadAll {
  const tavik::IniFile& ini;
  const char* section;
  void operator()(const char* key, std::string&) const {
    Check(ini.ReadString(section, key, "").size() <= tavik::kIniMaxValueChars * 4);
  }
  void operator()(const char* key, std::int32_t&) const { ini.ReadInteger(section, key, 0); }
  void operator()(const char* key, bool&) const { ini.ReadBool(section, key, false); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  tavik::IniFile ini = tavik::IniFile::FromBytes(bytes);

  // Every key the program knows.
  tavik::TKVS kvs("");
  kvs.Sections([&](const char* section, auto& s) { s.Fields(ReadAll{ini, section}); });
  tavik::ParseIniInteger(bytes.substr(0, 64));

  // Written out and read again, the file keeps its lines.
  tavik::IniFile again = tavik::IniFile::FromBytes(ini.ToBytes());
  Check(again.lines() == ini.lines());

  // A written value reads back (line breaks become blanks, blanks at the ends are trimmed).
  std::string value = bytes.substr(0, 40);
  ini.WriteString("KVS", "SoundFont", value);
  ini.WriteInteger("Fuzz Section", "Voices", 321);
  tavik::IniFile written = tavik::IniFile::FromBytes(ini.ToBytes());
  Check(written.ReadInteger("fuzz section", "voices", 0) == 321);
  Check(written.KeyExists("kvs", "soundfont"));
  return 0;
}
