// The runtime's file input: the item syntax of the map and tile set files (separators, quotes,
// empty fields, numbers and their limits, the end of the file) and whole-file binary input; text
// from files made printable for the terminal.
#include "runtime/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "runtime/printable.h"
#include "test_helpers.h"

namespace {

// One read: the kind of item and what it gives, or the error number it raises.
struct Read {
  enum Kind { I16, I32, Str } kind;
  std::string value;  // the number in decimal, or the string
  int error = 0;
};
Read I(long long v) { return {Read::I16, std::to_string(v)}; }
Read L(long long v) { return {Read::I32, std::to_string(v)}; }
Read S(std::string v) { return {Read::Str, std::move(v)}; }
Read Raises(Read::Kind k, int error) { return {k, "", error}; }

// Performs the reads in order on `file`; stops at the first one that raises.
void ExpectReads(plat::SeqFile& file, const std::vector<Read>& reads) {
  for (size_t i = 0; i < reads.size(); ++i) {
    const Read& r = reads[i];
    SCOPED_TRACE("read " + std::to_string(i + 1));
    try {
      std::string got = r.kind == Read::I16   ? std::to_string(file.ReadInt16())
                        : r.kind == Read::I32 ? std::to_string(file.ReadInt32())
                                              : file.ReadString();
      EXPECT_EQ(r.error, 0) << "read gave " << got << " instead of raising";
      EXPECT_EQ(got, r.value);
    } catch (const plat::Error& e) {
      EXPECT_EQ(e.number, r.error) << e.description;
      EXPECT_EQ(e.description, plat::StandardDescription(e.number));
      return;
    }
  }
}

// The map of three cells by two: tile 2 in the middle of the top row, tile 1 elsewhere.
const std::vector<Read> kMapItems = {I(0),           I(3),  I(2),  I(0), S("tiles.til"),
                                     S("tiles.til"), S(""), S(""), I(1), I(2),
                                     I(1),           I(1),  I(1),  I(1), Raises(Read::I16, plat::kErrPastEnd)};

TEST(SeqFile, TheMapReadsTheSameInEveryLayout) {
  const char* layouts[] = {
      // one item per line
      "0\r\n3\r\n2\r\n0\r\n\"tiles.til\"\r\n\"tiles.til\"\r\n\"\"\r\n\"\"\r\n1\r\n2\r\n1\r\n1\r\n1\r\n1\r\n",
      // the header on a line, then one map row per line
      "0,3,2,0,\"tiles.til\",\"tiles.til\",\"\",\"\"\r\n1,2,1\r\n1,1,1\r\n",
      // all on one line, no line end at all
      "0,3,2,0,\"tiles.til\",\"tiles.til\",\"\",\"\",1,2,1,1,1,1",
      // bare LF and bare CR line ends, blanks and tabs around items
      "0, 3 ,\t2, 0\n \"tiles.til\" , \"tiles.til\"\n\"\",\"\"\n1,2,1\r1,1,1\n",
      // unquoted names run to the separator without their blanks
      "0,3,2,0\r\n  tiles.til  ,tiles.til\t,,\"\"\r\n1,2,1,1,1,1\r\n",
  };
  for (const char* text : layouts) {
    SCOPED_TRACE(text);
    plat::SeqFile file;
    file.OpenText(text);
    ExpectReads(file, kMapItems);
  }
}

TEST(SeqFile, ItemSyntax) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<Read> reads;
  };
  const Case cases[] = {
      {"a quoted string holds commas and spaces", "\"a, b  c\" ,7", {S("a, b  c"), I(7)}},
      {"text after the closing quote is passed over", "\"ab\"cd,5", {S("ab"), I(5)}},
      {"an unclosed quote runs to the end", "\"ab, c", {S("ab, c"), Raises(Read::Str, plat::kErrPastEnd)}},
      {"empty fields read as 0 and \"\"", "1,,3, ,\"\",x", {I(1), I(0), I(3), S(""), S(""), S("x")}},
      {"text that is not a number reads 0", "abc,-,.,\"12\"", {I(0), I(0), I(0), I(12)}},
      {"a leading number is read", "12abc,-7x, +5 ,3 4", {I(12), I(-7), I(5), I(3)}},
      {"fractions round to the nearest, ties to even",
       "2.5,3.5,-2.5,2.51,0.4,1e2,7.",
       {I(2), I(4), I(-2), I(3), I(0), I(100), I(7)}},
      {"the 16-bit limits", "32767,-32768", {I(32767), I(-32768)}},
      {"40000 overflows a 16-bit field", "40000", {Raises(Read::I16, plat::kErrOverflow)}},
      {"-32769 overflows a 16-bit field", "-32769", {Raises(Read::I16, plat::kErrOverflow)}},
      {"32767.5 rounds out of a 16-bit field", "32767.5", {Raises(Read::I16, plat::kErrOverflow)}},
      {"40000 fits a 32-bit field", "40000,16777215", {L(40000), L(16777215)}},
      {"3000000000 overflows a 32-bit field", "3000000000", {Raises(Read::I32, plat::kErrOverflow)}},
      {"a huge number overflows", "1e400", {Raises(Read::I32, plat::kErrOverflow)}},
      {"a tiny number reads 0", "1e-400", {I(0)}},
      {"an early end", "1,2", {I(1), I(2), Raises(Read::I16, plat::kErrPastEnd)}},
      {"an empty file", "", {Raises(Read::Str, plat::kErrPastEnd)}},
      {"a trailing comma is no extra item", "4,", {I(4), Raises(Read::I16, plat::kErrPastEnd)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::SeqFile file;
    file.OpenText(c.text);
    ExpectReads(file, c.reads);
  }
}

// Every separator ends one item: a separator right after another one ends an empty item, and
// only the end of the file ends the items without one.
TEST(SeqFile, EverySeparatorEndsOneItem) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<Read> reads;
  };
  const Case cases[] = {
      {"a row ending in a comma",
       "1,2,\r\n3,4\r\n",
       {I(1), I(2), I(0), I(3), I(4), Raises(Read::I16, plat::kErrPastEnd)}},
      {"a comma, blanks and a line end", "1, \t\n2", {I(1), I(0), I(2), Raises(Read::I16, plat::kErrPastEnd)}},
      {"two commas", "\"a\",,\"b\"", {S("a"), S(""), S("b"), Raises(Read::Str, plat::kErrPastEnd)}},
      {"a blank line, CR LF", "5\r\n\r\n6", {I(5), I(0), I(6), Raises(Read::I16, plat::kErrPastEnd)}},
      {"a blank line, LF", "5\n\n6", {I(5), I(0), I(6), Raises(Read::I16, plat::kErrPastEnd)}},
      {"a blank line, CR", "5\r\r6", {I(5), I(0), I(6), Raises(Read::I16, plat::kErrPastEnd)}},
      {"a line of blanks", "5\r\n  \t\r\n6", {I(5), I(0), I(6), Raises(Read::I16, plat::kErrPastEnd)}},
      {"a line end first", "\r\n7", {S(""), I(7), Raises(Read::I16, plat::kErrPastEnd)}},
      {"only line ends", "\r\n\n\r", {S(""), S(""), S(""), Raises(Read::Str, plat::kErrPastEnd)}},
      {"the final line end adds none", "1,2\r\n", {I(1), I(2), Raises(Read::I16, plat::kErrPastEnd)}},
      {"nor do blanks after it", "1\r\n  ", {I(1), Raises(Read::I16, plat::kErrPastEnd)}},
      {"a comma then the final line end", "1,\r\n", {I(1), I(0), Raises(Read::I16, plat::kErrPastEnd)}},
      {"two final line ends", "1\r\n\r\n", {I(1), S(""), Raises(Read::Str, plat::kErrPastEnd)}},
      {"a quoted item, blanks, then a blank line", "\"x\"  \n\n1", {S("x"), I(0), I(1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::SeqFile file;
    file.OpenText(c.text);
    ExpectReads(file, c.reads);
  }
}

// The numbers of the files are read in place; a quoted number goes through its field. Both ways
// give the same value or the same error, and leave the file at the same next item.
TEST(SeqFile, NumbersReadInPlaceAgreeWithTheirFields) {
  std::vector<std::string> fields = {"0",
                                     "7",
                                     "-7",
                                     "+7",
                                     "-0",
                                     "007",
                                     "32767",
                                     "32768",
                                     "-32768",
                                     "-32769",
                                     "2147483647",
                                     "2147483648",
                                     "-2147483648",
                                     "-2147483649",
                                     "16777215",
                                     "99999999999999",
                                     "999999999999999",
                                     "100000000000000000000",
                                     std::string(400, '9'),
                                     "0000000000000000000000000000001",
                                     "12abc",
                                     "5 6",
                                     "-",
                                     "+",
                                     "",
                                     "x",
                                     "1.5",
                                     "2.5",
                                     "1e3",
                                     "1e",
                                     "-.5",
                                     "3-"};
  // And fields drawn from digits, signs, blanks inside, points, exponents and letters.
  uint32_t state = 12345;
  const std::string alphabet = "0123456789000000+-. eEx";
  for (int i = 0; i < 3000; ++i) {
    std::string f;
    state = state * 1103515245u + 12345u;
    const int length = static_cast<int>((state >> 16) % 18);
    for (int k = 0; k < length; ++k) {
      state = state * 1103515245u + 12345u;
      f += alphabet[(state >> 16) % alphabet.size()];
    }
    while (!f.empty() && f.front() == ' ') f.erase(f.begin());  // a quoted field keeps its blanks
    while (!f.empty() && f.back() == ' ') f.pop_back();
    fields.push_back(f);
  }
  for (const std::string& f : fields) {
    for (const std::string after : {",9", "\r\n9", "  ,9", "\n9", ""}) {
      if (f.empty() && after.empty()) continue;  // an empty file holds no item; "" holds one
      SCOPED_TRACE("[" + f + "]" + after);
      for (Read::Kind kind : {Read::I16, Read::I32}) {
        auto read = [&](const std::string& text, std::string& next) {
          plat::SeqFile file;
          file.OpenText(text);
          std::string got;
          try {
            got = std::to_string(kind == Read::I16 ? file.ReadInt16() : file.ReadInt32());
          } catch (const plat::Error& e) {
            got = "error " + std::to_string(e.number);
          }
          try {
            next = file.ReadString();
          } catch (const plat::Error& e) {
            next = "error " + std::to_string(e.number);
          }
          return got;
        };
        std::string nextInPlace, nextQuoted;
        const std::string inPlace = read(f + after, nextInPlace);
        const std::string quoted = read("\"" + f + "\"" + after, nextQuoted);
        EXPECT_EQ(inPlace, quoted);
        if (inPlace.rfind("error", 0) != 0) {
          EXPECT_EQ(nextInPlace, nextQuoted);
        }
      }
    }
  }
}

TEST(SeqFile, EndAndRemainingBytes) {
  plat::SeqFile file;
  file.OpenText("10,20\r\n");
  EXPECT_FALSE(file.AtEnd());
  EXPECT_EQ(file.RemainingBytes(), 7u);
  file.ReadInt16();
  EXPECT_EQ(file.RemainingBytes(), 4u);
  file.ReadInt16();
  EXPECT_TRUE(file.AtEnd());  // the line end after the last item is not an item
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  try {
    file.ReadInt16();
    ADD_FAILURE() << "a closed file was read";
  } catch (const plat::Error& e) {
    EXPECT_NE(e.number, 0);
  }
}

// Each test's files in a folder of its own, removed with them at the end.
class FilesOnDisk : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.path().empty()) << "no folder of the test's own"; }
  std::string Dir() const { return folder_.path().string() + "/"; }
  std::string Path(const std::string& name) const { return (folder_.path() / name).string(); }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  mwtest::TempFolder folder_{std::string("mw_files_") + testing::UnitTest::GetInstance()->current_test_info()->name()};
};

int ErrorOf(const std::function<void()>& f) { return mwtest::ErrorOf(f).number; }

TEST_F(FilesOnDisk, OpenReadsTheFileAndRaisesTheRuntimesErrors) {
  plat::SeqFile file;
  file.Open(Write("files_test.map", "0,3,2,0,\"tiles.til\",\"tiles.til\",\"\",\"\"\r\n1,2,1\r\n1,1,1\r\n"));
  ExpectReads(file, kMapItems);
  EXPECT_EQ(ErrorOf([&] { file.Open(Path("files_test_absent.map")); }), plat::kErrFileNotFound);
  EXPECT_EQ(ErrorOf([&] { file.Open(Path("no_folder/x.map")); }), plat::kErrFileNotFound);
  EXPECT_EQ(ErrorOf([&] { file.Open(Dir()); }), plat::kErrPathAccess);  // a folder
}

TEST_F(FilesOnDisk, ReadAllBytesGivesEveryByte) {
  const std::string bytes("RIFF\0\r\n\x1a\xff end", 13);
  EXPECT_EQ(plat::ReadAllBytes(Write("files_test.bin", bytes)), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_TRUE(plat::ReadAllBytes(Write("files_test_empty.bin", "")).empty());
  EXPECT_EQ(ErrorOf([this] { plat::ReadAllBytes(Path("files_test_absent.bin")); }), plat::kErrFileNotFound);
  EXPECT_EQ(ErrorOf([this] { plat::ReadAllBytes(Dir()); }), plat::kErrPathAccess);
}

// The open that never waits: what it refuses, with the error number and the cause the readers show.
TEST_F(FilesOnDisk, InputFileRefusesWhatIsNotARegularFileWithoutWaiting) {
  const std::string fifo = Path("files_test.fifo");
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    int error;
    const char* cause;
  };
  const Case cases[] = {
      {Write("files_test.txt", "moss"), 0, ""},
      {fifo, plat::kErrPathAccess, "it is not a regular file"},  // would wait for a writer
      {"/dev/zero", plat::kErrPathAccess, "it is not a regular file"},
      {Dir(), plat::kErrPathAccess, "it is a folder"},
      {Path("files_test_absent"), plat::kErrFileNotFound, "no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    plat::InputFile f(c.path);
    EXPECT_EQ(f.IsOpen(), c.error == 0);
    EXPECT_EQ(f.ErrorNumber(), c.error);
    EXPECT_EQ(f.Cause(), c.cause);
  }
  EXPECT_EQ(ErrorOf([&] { plat::ReadAllBytes(fifo); }), plat::kErrPathAccess);
}

// The cap holds for a file whose size the system does not tell (or that grows while it is read):
// /proc's files are regular and of size 0, yet hold text.
TEST(InputFile, ReadsAtMostTheCapWhateverTheSizeSays) {
  std::string text;
  plat::InputFile small("/proc/self/status");
  EXPECT_FALSE(small.ReadAll(16, text));
  EXPECT_EQ(small.ErrorNumber(), 7);
  EXPECT_EQ(small.Cause(), "it is larger than 16 bytes");
  EXPECT_TRUE(text.empty());
  plat::InputFile whole("/proc/self/status");
  EXPECT_TRUE(whole.ReadAll(1 << 20, text));
  EXPECT_NE(text.find("Name:"), std::string::npos);
}

std::string DescriptionOf(const std::function<void()>& f) { return mwtest::ErrorOf(f).description; }

TEST_F(FilesOnDisk, WriteWholeFileChecksEveryWriteAndTheClose) {
  const std::string path = Write("files_test_out.bin", "old");
  plat::WriteWholeFile(path, "new bytes");
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new bytes");
  // A full device: the failure is reported and the device is left alone.
  EXPECT_EQ(DescriptionOf([] { plat::WriteWholeFile("/dev/full", "x"); }),
            "/dev/full cannot be written: No space left on device");
  struct stat st {};
  EXPECT_EQ(::stat("/dev/full", &st), 0);
  // A fresh file never replaces one that is there.
  EXPECT_EQ(DescriptionOf([&] { plat::WriteWholeFile(path, "other", true); }),
            path + " cannot be written: File exists");
  // A FIFO without a reader fails at once instead of waiting for one.
  const std::string fifo = Path("files_test_out.fifo");
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(DescriptionOf([&] { plat::WriteWholeFile(fifo, "x"); }),
            fifo + " cannot be written: No such device or address");
}

// A disk that fills up in the middle of a file (here a file size limit, which fails the same
// way): the partial file is removed and the failure reported, in a child process of its own.
TEST_F(FilesOnDisk, AFileThatCannotBeWrittenWholeIsRemoved) {
  const std::string path = Path("files_test_limited.bin");
  std::remove(path.c_str());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string said = DescriptionOf([&] { plat::WriteWholeFile(path, std::string(100000, 'm')); });
    struct stat st {};
    const bool removed = ::stat(path.c_str(), &st) != 0;
    ::_exit(said == path + " cannot be written: File too large" ? (removed ? 0 : 2) : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the partial file was left; 3: the failure was not reported";
}

// Text from a file on its way to the terminal: control characters and bytes that are not UTF-8
// escaped, everything else as it was.
TEST(Printable, EscapesControlsAndBytesThatAreNotUtf8Only) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"MossWarden.tiles", "MossWarden.tiles"},
      {"C:\\Games\\Moss \"Warden\" 100%", "C:\\Games\\Moss \"Warden\" 100%"},  // backslashes kept
      {"M\xc3\xb6ssw\xc3\xa4rden \xe6\xa3\xae \xf0\x9f\x8c\xbf",
       "M\xc3\xb6ssw\xc3\xa4rden \xe6\xa3\xae \xf0\x9f\x8c\xbf"},
      {"\x1b]0;owned\x07\x1b[2J.tiles", "\\x1b]0;owned\\x07\\x1b[2J.tiles"},
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {std::string("nul\0here", 8), "nul\\x00here"},
      {"del\x7f", "del\\x7f"},
      {"csi\xc2\x9b"
       "2J",
       "csi\\xc2\\x9b2J"},  // a C1 control, in UTF-8
      {"raw\x9b"
       "2J",
       "raw\\x9b2J"},                      // a lone C1 byte
      {"cut\xe6\xa3", "cut\\xe6\\xa3"},    // a character cut short
      {"over\xc0\xaf", "over\\xc0\\xaf"},  // an overlong '/'
      {"surrogate\xed\xa0\x80", "surrogate\\xed\\xa0\\x80"},
      {"high\xf4\x90\x80\x80", "high\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(plat::Printable(c.in), c.out);
  }
  // Every byte that comes out is printable ASCII or part of a UTF-8 character, whatever goes in.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (unsigned char c : plat::Printable(all)) EXPECT_TRUE((c >= 0x20 && c < 0x7f)) << int(c);
}

}  // namespace
