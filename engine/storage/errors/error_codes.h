// The engine's numbered errors: every failure of the engine is one of these codes. The
// texts and constant names live in error_texts.cpp.
#pragma once

#include <cstdint>

namespace zeltim {

constexpr uint16_t ZELTIM_NONE = 0;
constexpr uint16_t ZELTIM_BOF = 8705;
constexpr uint16_t ZELTIM_EOF = 8706;
constexpr uint16_t ZELTIM_KEYORRECDELETED = 8708;
constexpr uint16_t ZELTIM_NOCURRREC = 8709;
constexpr uint16_t ZELTIM_RECNOTFOUND = 8710;
constexpr uint16_t ZELTIM_ENDOFBLOB = 8711;
constexpr uint16_t ZELTIM_HEADERCORRUPT = 8961;
constexpr uint16_t ZELTIM_FILECORRUPT = 8962;
constexpr uint16_t ZELTIM_MEMOCORRUPT = 8963;
constexpr uint16_t ZELTIM_INDEXCORRUPT = 8965;
// A killed process left a change of the table unfinished, and this process may not take it
// back: it opened the table read-only, or may not write its files or folder.
constexpr uint16_t ZELTIM_UNFINISHEDCHANGE = 8970;
constexpr uint16_t ZELTIM_READERR = 9217;
constexpr uint16_t ZELTIM_WRITEERR = 9218;
constexpr uint16_t ZELTIM_RECTOOBIG = 9477;
constexpr uint16_t ZELTIM_TABLEFULL = 9479;
constexpr uint16_t ZELTIM_DATABASEFULL = 9480;
constexpr uint16_t ZELTIM_INTERNALLIMIT = 9482;
constexpr uint16_t ZELTIM_INDEXLIMIT = 9487;
constexpr uint16_t ZELTIM_FLDLIMIT = 9492;
constexpr uint16_t ZELTIM_OPENBLOBLIMIT = 9494;
constexpr uint16_t ZELTIM_BLOBLIMIT = 9498;
constexpr uint16_t ZELTIM_KEYVIOL = 9729;
constexpr uint16_t ZELTIM_MINVALERR = 9730;
constexpr uint16_t ZELTIM_MAXVALERR = 9731;
constexpr uint16_t ZELTIM_REQDERR = 9732;
constexpr uint16_t ZELTIM_OUTOFRANGE = 9985;
constexpr uint16_t ZELTIM_PRIMARYKEYREDEFINE = 9993;
constexpr uint16_t ZELTIM_INVALIDBLOBOFFSET = 9998;
constexpr uint16_t ZELTIM_INVALIDFLDTYPE = 10000;
constexpr uint16_t ZELTIM_INVALIDVCHKSTRUCT = 10006;
constexpr uint16_t ZELTIM_INDEXNAMEREQUIRED = 10010;
constexpr uint16_t ZELTIM_INVALIDPASSWORD = 10015;
constexpr uint16_t ZELTIM_INVALIDINDEXNAME = 10022;
constexpr uint16_t ZELTIM_INVALIDIDXDESC = 10023;
constexpr uint16_t ZELTIM_INVALIDKEY = 10026;
constexpr uint16_t ZELTIM_INDEXEXISTS = 10027;
constexpr uint16_t ZELTIM_INVALIDBLOBLEN = 10029;
constexpr uint16_t ZELTIM_INVALIDBLOBHANDLE = 10030;
constexpr uint16_t ZELTIM_TABLEOPEN = 10031;
constexpr uint16_t ZELTIM_INVALIDFIELDNAME = 10038;
constexpr uint16_t ZELTIM_NOSUCHFILTER = 10050;
constexpr uint16_t ZELTIM_INVALIDFILTER = 10051;
constexpr uint16_t ZELTIM_LOCKREADLOCK = 10221;
constexpr uint16_t ZELTIM_LOCKREADUNLOCK = 10222;
constexpr uint16_t ZELTIM_LOCKWRITELOCK = 10223;
constexpr uint16_t ZELTIM_LOCKWRITEUNLOCK = 10224;
constexpr uint16_t ZELTIM_READLOCK = 10225;
constexpr uint16_t ZELTIM_READUNLOCK = 10226;
constexpr uint16_t ZELTIM_WRITELOCK = 10227;
constexpr uint16_t ZELTIM_WRITEUNLOCK = 10228;
constexpr uint16_t ZELTIM_TRANSLOCK = 10229;
constexpr uint16_t ZELTIM_TRANSUNLOCK = 10230;
constexpr uint16_t ZELTIM_LOCKED = 10241;
constexpr uint16_t ZELTIM_UNLOCKFAILED = 10242;
constexpr uint16_t ZELTIM_NEEDEXCLACCESS = 10253;
constexpr uint16_t ZELTIM_RECLOCKFAILED = 10258;
constexpr uint16_t ZELTIM_NOTSUFFTABLERIGHTS = 10498;
constexpr uint16_t ZELTIM_NOTABLOB = 10753;
constexpr uint16_t ZELTIM_OSENOENT = 11010;
constexpr uint16_t ZELTIM_OSEMFILE = 11012;
constexpr uint16_t ZELTIM_OSEACCES = 11013;
constexpr uint16_t ZELTIM_OSEBADF = 11014;
constexpr uint16_t ZELTIM_OSENOMEM = 11016;
constexpr uint16_t ZELTIM_OSENODEV = 11023;
constexpr uint16_t ZELTIM_OSENOTSAM = 11025;
constexpr uint16_t ZELTIM_OSUNKNOWN = 11047;
constexpr uint16_t ZELTIM_IMPORTERROR = 11309;
constexpr uint16_t ZELTIM_EXPORTERROR = 11310;
constexpr uint16_t ZELTIM_LOADSTREAMERROR = 11312;
constexpr uint16_t ZELTIM_SAVESTREAMERROR = 11313;
constexpr uint16_t ZELTIM_TRIGGERERROR = 11314;
// 11315 (transaction trigger failed) and 11316 (SQL trigger failed) have no constant name;
// these internal names exist only so code need not spell the numbers.
constexpr uint16_t ZELTIM_TRANSTRIGGERERROR_CODE = 11315;
constexpr uint16_t ZELTIM_SQLTRIGGERERROR_CODE = 11316;
constexpr uint16_t ZELTIM_SQLPARSE = 11949;
constexpr uint16_t ZELTIM_SQLEXEC = 11950;
constexpr uint16_t ZELTIM_OLDVERSION = 12035;
constexpr uint16_t ZELTIM_BADSIGNATURE = 12036;
constexpr uint16_t ZELTIM_SEARCHCOLREQD = 12292;
constexpr uint16_t ZELTIM_TABLEEXISTS = 13060;
constexpr uint16_t ZELTIM_COMPRESS = 15001;
constexpr uint16_t ZELTIM_UNCOMPRESS = 15002;
constexpr uint16_t ZELTIM_CANNOTLOADLDDRV = 15878;

}  // namespace zeltim
