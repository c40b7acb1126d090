// The query code's common pieces: the generator, the list cipher, arrays and tables, the
// machine identifier and the socket helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "net/query/dyn_array.h"
#include "net/query/machine_id.h"
#include "net/query/query_random.h"
#include "net/query/query_sockets.h"
#include "net/query/stream_cipher.h"
#include "platform/os/os_registry.h"
#include "platform/os/os_registry_write.h"

namespace {

using query::DynArray;
using query::HashTable;
using query::Random;
using query::StreamCipher;
using query::StreamCipherState;

// Puts the query generator back as the test found it.
class RandomGuard {
 public:
  // The generator's state is static, so take the guard before the first Seed. The destructor puts
  // the value back even when a failed ASSERT returns from the test early.
  RandomGuard() : saved_(Random::Current()) {}
  ~RandomGuard() { Random::Seed(saved_); }

 private:
  uint32_t saved_;
};

// Each step is x = 16807 * x mod 2^31 - 1. From 1 the first two values are plain powers, 16807 and
// 282475249; the third product exceeds the modulus and wraps to 1622650073. The value after 10000
// steps is the well-known check for this generator, which catches a slip that a few draws would
// miss.
TEST(QueryRandom, MinimalStandardSequence) {
  RandomGuard guard;
  Random::Seed(1);
  EXPECT_EQ(Random::Next(), 16807u);
  EXPECT_EQ(Random::Next(), 282475249u);
  EXPECT_EQ(Random::Next(), 1622650073u);
  // Seeded again because the 10000 steps are counted from 1, and three draws have already moved
  // the state.
  Random::Seed(1);
  uint32_t x = 0;
  for (int i = 0; i < 10000; ++i) x = Random::Next();
  EXPECT_EQ(x, 1043618065u);

  // Zero is a fixed point of the multiplication, so taken literally it would yield 0 for good.
  Random::Seed(0);
  EXPECT_EQ(Random::Next(), 16807u) << "seed 0 behaves as seed 1";
  Random::Seed(0x80000001u);
  EXPECT_EQ(Random::Next(), 16807u) << "bit 31 of a seed is masked";

  // The halves computation agrees with 64-bit arithmetic across the range.
  for (uint32_t v : {1u, 2u, 65535u, 65536u, 0x7FFFFFFEu, 0x12345678u, 0x40000000u}) {
    // The product is widened to 64 bits before the remainder: 16807 * 0x7FFFFFFE is about 3.6e13
    // and would overflow 32 bits. That input is the largest state, modulus - 1.
    EXPECT_EQ(Random::Step(v), static_cast<uint32_t>((uint64_t{16807} * v) % 0x7FFFFFFFu)) << v;
  }
  Random::Seed(12345);
  for (int i = 0; i < 2000; ++i) {
    // The upper bound is exclusive: 62 gives 0 to 61, the valid indexes of a 62-character
    // alphabet.
    const int r = Random::Range(0, 62);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 61);
  }
}

// The cipher written out step by step from its description, independent of the code.
struct ReferenceCipher {
  // A permutation of 0..255: it starts in ascending order and is then only rearranged, so a card
  // can itself be used as an index.
  int cards[256];
  int rotor, ratchet, avalanche, lastPlain, lastCipher;

  explicit ReferenceCipher(const std::string& key) {
    for (int i = 0; i < 256; ++i) cards[i] = i;
    // rsum and keyPos live outside the loop, so each draw depends on all the key bytes used before
    // it. rsum also picks lastCipher at the end.
    int rsum = 0;
    size_t keyPos = 0;
    for (int i = 255; i >= 0; --i) {
      int j = 0;
      if (i > 0) {
        // Finds the smallest 2^k - 1 that is at least i: 5 gives 7, 127 gives 127, 128 gives 255.
        // Masking with it keeps few draws above i, and those are drawn again.
        int mask = 1;
        while (mask < i) mask = mask * 2 + 1;
        int tries = 0;
        do {
          // The key byte is taken as unsigned; a negative char could make rsum negative and index
          // outside cards.
          rsum = (cards[rsum] + static_cast<unsigned char>(key[keyPos])) % 256;
          keyPos++;
          // The length is mixed in whenever the key runs out. Without it "ab" and "abab" would
          // feed in the same endless run of bytes and give the same deck.
          if (keyPos >= key.size()) {
            keyPos = 0;
            rsum = (rsum + static_cast<int>(key.size())) % 256;
          }
          j = rsum & mask;
          tries++;
          // The twelfth try forces an end: j % i is below i, so the loop condition fails. With i =
          // 128 a draw of 200 is normally rejected, but here becomes 72.
          if (tries > 11) j = j % i;
        } while (j > i);
      }
      // For i = 0 no key is consumed and j stays 0, so the card is swapped with itself.
      const int t = cards[i];
      cards[i] = cards[j];
      cards[j] = t;
    }
    // Read only after the shuffle is complete, so the starting indexes depend on the key as well.
    rotor = cards[1];
    ratchet = cards[3];
    avalanche = cards[5];
    lastPlain = cards[7];
    lastCipher = cards[rsum];
  }

  int Encrypt(int plain) {
    // The ratchet uses the rotor's card before the rotor moves on; changing the order gives a
    // different cipher stream.
    ratchet = (ratchet + cards[rotor]) % 256;
    rotor = (rotor + 1) % 256;
    // Four cards change places in a cycle, with t holding the first one. The order of the
    // assignments matters, since the four indexes may coincide.
    const int t = cards[lastCipher];
    cards[lastCipher] = cards[ratchet];
    cards[ratchet] = cards[lastPlain];
    cards[lastPlain] = cards[rotor];
    cards[rotor] = t;
    avalanche = (avalanche + cards[t]) % 256;
    // The plain byte enters only through the XOR; the rest comes from the state before this byte
    // is recorded. A decrypter in the same state can therefore compute the same mask and XOR it
    // away.
    const int cipher = plain ^ cards[(cards[avalanche] + cards[rotor]) % 256] ^
                       cards[cards[(cards[lastPlain] + cards[lastCipher] + cards[ratchet]) % 256]];
    // Recorded last, because the mask above needs the previous pair. From here on this byte
    // influences the ones that follow.
    lastPlain = plain;
    lastCipher = cipher;
    return cipher;
  }
};

// Two digits make a byte: "0aff" gives 10 and 255. An odd last digit is dropped, and a pair that
// does not begin with a number makes stoi throw.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

TEST(QueryStreamCipher, GoldenVectorAgreesWithStepByStepFormulation) {
  std::ifstream file(std::string(VORTREK_SOURCE_DIR) + "/net/tests/data/stream_cipher_golden.txt");
  ASSERT_TRUE(file.good());
  std::string line, key;
  std::vector<uint8_t> plain, cipher;
  while (std::getline(file, line)) {
    // rfind with position 0 can match only at the start of the line, so it is a prefix test. Lines
    // with other prefixes are skipped.
    if (line.rfind("key ", 0) == 0) key = line.substr(4);
    if (line.rfind("plain ", 0) == 0) plain = FromHex(line.substr(6));
    if (line.rfind("cipher ", 0) == 0) cipher = FromHex(line.substr(7));
  }
  ASSERT_EQ(plain.size(), 32u);
  ASSERT_EQ(cipher.size(), 32u);

  // The reference is checked against the file first, then the real code, so a failure shows which
  // of the two departs from the vector.
  ReferenceCipher reference(key);
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(reference.Encrypt(plain[i]), cipher[i]) << i;

  StreamCipherState state;
  StreamCipher::Init(&state, reinterpret_cast<const uint8_t*>(key.data()), static_cast<int>(key.size()));
  std::vector<uint8_t> buffer = plain;
  StreamCipher::Encrypt(&state, buffer.data(), buffer.size());
  EXPECT_EQ(buffer, cipher);

  // Encrypting has advanced the state, so decryption must begin from a fresh Init with the same
  // key.
  StreamCipher::Init(&state, reinterpret_cast<const uint8_t*>(key.data()), static_cast<int>(key.size()));
  buffer = cipher;
  StreamCipher::Decrypt(&state, buffer.data(), buffer.size());
  EXPECT_EQ(buffer, plain);
}

TEST(QueryStreamCipher, DecryptUndoesEncryptForRandomTextsAndKeys) {
  // A fixed seed makes every run use the same keys of 1 to 40 bytes and texts of 0 to 599 bytes,
  // so a failing round can be repeated.
  std::mt19937 rng(20261215);
  for (int round = 0; round < 50; ++round) {
    std::vector<uint8_t> key(1 + rng() % 40);
    for (auto& b : key) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> text(rng() % 600);
    for (auto& b : text) b = static_cast<uint8_t>(rng());
    StreamCipherState enc, dec;
    StreamCipher::Init(&enc, key.data(), static_cast<int>(key.size()));
    StreamCipher::Init(&dec, key.data(), static_cast<int>(key.size()));
    std::vector<uint8_t> buffer = text;
    StreamCipher::Encrypt(&enc, buffer.data(), buffer.size());
    // An empty text equals its encryption, and a very short one may do so by chance, so the
    // difference is asked for only above 16 bytes.
    if (text.size() > 16) {
      EXPECT_NE(buffer, text);
    }
    // Decrypting in two pieces is the same as in one: the state carries over.
    const size_t half = buffer.size() / 2;
    StreamCipher::Decrypt(&dec, buffer.data(), half);
    StreamCipher::Decrypt(&dec, buffer.data() + half, buffer.size() - half);
    ASSERT_EQ(buffer, text) << "round " << round;
  }
}

TEST(QueryStreamCipher, KeylessStateAndKeyRandomOfZero) {
  StreamCipherState state;
  StreamCipher::Init(&state, nullptr, 0);
  EXPECT_EQ(state.rotor, 1);
  EXPECT_EQ(state.ratchet, 3);
  EXPECT_EQ(state.avalanche, 5);
  EXPECT_EQ(state.lastPlain, 7);
  EXPECT_EQ(state.lastCipher, 11);
  // The keyless deck runs downwards, unlike the ascending one from which ReferenceCipher starts
  // its keyed shuffle.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(state.cards[i], 255 - i);
  const uint8_t key[] = {1, 2, 3};
  // Neither sum nor pos starts at 0, so a reset would be noticed as well as an advance.
  uint8_t sum = 9;
  int pos = 1;
  EXPECT_EQ(StreamCipher::KeyRandom(state, 0, key, 3, &sum, &pos), 0u);
  EXPECT_EQ(sum, 9) << "a limit of 0 consumes no key";
  EXPECT_EQ(pos, 1);
}

// ---- Arrays and tables ------------------------------------------------------------------

struct Item {
  int key;
  int* freed;  // counts how often this element was freed
};

// Follows the element's own counter pointer, so an Item with a null `freed` may serve as a search
// key but must not be stored in a container that frees with this.
void FreeItem(void* element) { ++*static_cast<Item*>(element)->freed; }
// Only the keys count, so two items with different counters can be equal. The subtraction cannot
// overflow with the small keys used here.
int CompareItems(const void* a, const void* b) {
  return static_cast<const Item*>(a)->key - static_cast<const Item*>(b)->key;
}
// With 4 buckets the keys 5 and 9 both land in bucket 1, while 6 lands in bucket 2.
int HashItem(const void* element, int buckets) { return static_cast<const Item*>(element)->key % buckets; }

std::vector<int> Keys(const DynArray& array) {
  std::vector<int> keys;
  for (int i = 0; i < array.Length(); ++i) keys.push_back(static_cast<Item*>(array.Nth(i))->key);
  return keys;
}

TEST(QueryDynArray, OperationsTable) {
  int freed[8] = {};
  auto fill = [&](std::initializer_list<int> keys) {
    DynArray* a = DynArray::New(sizeof(Item), 0, FreeItem);
    for (int k : keys) {
      // The item is a local that ends with each pass, so the array must hold a copy. Keys share
      // eight counters: 9 uses the same one as 1.
      Item item{k, &freed[k % 8]};
      a->Append(&item);
    }
    return a;
  };
  struct Case {
    const char* what;
    std::function<void(DynArray*)> act;
    std::initializer_list<int> start;
    std::vector<int> expected;
  };
  const Item key3{3, nullptr};
  const Case cases[] = {
      {"insert in the middle moves the rest up", [&](DynArray* a) { Item i{9, &freed[1]}; a->Insert(&i, 1); },
       {1, 2, 3}, {1, 9, 2, 3}},
      {"insert beyond the count appends", [&](DynArray* a) { Item i{9, &freed[1]}; a->Insert(&i, 99); },
       {1, 2}, {1, 2, 9}},
      {"delete moves the rest down", [&](DynArray* a) { a->Delete(0); }, {1, 2, 3}, {2, 3}},
      {"delete outside the range does nothing", [&](DynArray* a) { a->Delete(3); a->Delete(-1); },
       {1, 2, 3}, {1, 2, 3}},
      {"remove keeps the element's resources", [&](DynArray* a) { a->Remove(1); }, {1, 2, 3}, {1, 3}},
      {"sort is by the comparison",
       [&](DynArray* a) { a->Sort(CompareItems); }, {5, 1, 4, 2}, {1, 2, 4, 5}},
  };
  for (const Case& c : cases) {
    DynArray* a = fill(c.start);
    c.act(a);
    EXPECT_EQ(Keys(*a), c.expected) << c.what;
    DynArray::Free(a);
  }

  // Search: empty, linear from a start, binary at both ends.
  DynArray* empty = DynArray::New(sizeof(Item), 0, nullptr);
  EXPECT_EQ(empty->Search(&key3, CompareItems, 0, false), -1);
  EXPECT_EQ(empty->Search(&key3, CompareItems, 0, true), -1);
  EXPECT_EQ(empty->Nth(0), nullptr);
  DynArray::Free(empty);
  // Seven elements put the searched keys at both ends, 0 and 6, and 4 falls in the gap between 3
  // and 5.
  DynArray* sorted = fill({1, 3, 5, 7, 9, 11, 13});
  const Item first{1, nullptr}, last{13, nullptr}, missing{4, nullptr};
  EXPECT_EQ(sorted->Search(&first, CompareItems, 0, true), 0);
  EXPECT_EQ(sorted->Search(&last, CompareItems, 0, true), 6);
  EXPECT_EQ(sorted->Search(&missing, CompareItems, 0, true), -1);
  EXPECT_EQ(sorted->Search(&key3, CompareItems, 2, false), -1) << "a linear search starts at its index";
  EXPECT_EQ(sorted->Search(&key3, CompareItems, 0, false), 1);
  EXPECT_EQ(sorted->Nth(7), nullptr);
  EXPECT_EQ(sorted->Nth(-1), nullptr);
  DynArray::Free(sorted);

  // Replace frees the old element once, and only it.
  int oldFreed = 0, newFreed = 0;
  DynArray* a = DynArray::New(sizeof(Item), 0, FreeItem);
  Item old{1, &oldFreed}, fresh{2, &newFreed};
  a->Append(&old);
  a->Replace(&fresh, 0);
  EXPECT_EQ(oldFreed, 1);
  EXPECT_EQ(newFreed, 0);
  a->Replace(&old, 1);  // outside the range
  EXPECT_EQ(newFreed, 0);
  DynArray::Free(a);
  EXPECT_EQ(newFreed, 1) << "freeing the array frees what it holds";

  // Growth from capacity 0 by the default step of 8.
  DynArray* grow = DynArray::New(sizeof(int), 0, nullptr);
  EXPECT_EQ(grow->Capacity(), 0);
  // Eight elements fill the first step and the ninth forces a second, hence 16. Reading element 8
  // back shows that it was stored after the growth.
  for (int i = 0; i < 9; ++i) grow->Append(&i);
  EXPECT_EQ(grow->Capacity(), 16);
  EXPECT_EQ(*static_cast<int*>(grow->Nth(8)), 8);
  DynArray::Free(grow);
  DynArray* step3 = DynArray::New(sizeof(int), 3, nullptr);
  for (int i = 0; i < 4; ++i) step3->Append(&i);
  EXPECT_EQ(step3->Capacity(), 6) << "a given capacity is also the growth step";
  DynArray::Free(step3);
}

TEST(QueryHashTable, EnterRemoveFind) {
  int freedA = 0, freedB = 0, freedC = 0;
  HashTable* table = HashTable::New(sizeof(Item), 4, 0, HashItem, CompareItems, FreeItem);
  ASSERT_NE(table, nullptr);
  // a and a2 compare equal but carry different counters, so the counter pointer tells which copy
  // the table holds.
  Item a{5, &freedA}, b{9, &freedB}, a2{5, &freedC};
  table->Enter(&a);
  table->Enter(&b);
  EXPECT_EQ(table->Count(), 2);
  table->Enter(&a2);
  EXPECT_EQ(table->Count(), 2) << "an equal element replaces the stored one";
  EXPECT_EQ(freedA, 1);
  EXPECT_EQ(static_cast<Item*>(table->Find(&a))->freed, &freedC);
  const Item missing{6, nullptr};
  EXPECT_EQ(table->Remove(&missing), 0);
  EXPECT_EQ(table->Find(&missing), nullptr);
  EXPECT_EQ(table->Remove(&b), 1);
  EXPECT_EQ(freedB, 1);
  EXPECT_EQ(table->Count(), 1);
  HashTable::Free(table);
  EXPECT_EQ(freedC, 1);
}

// ---- The machine identifier ---------------------------------------------------------

// Points the registry at a file of the test's own and puts the environment back after.
class ScratchRegistry {
 public:
  ScratchRegistry() {
    const char* old = std::getenv("VORTREK_REGISTRY_FILE");
    hadOld_ = old != nullptr;
    // Copied before setenv below, which may invalidate the pointer from getenv. hadOld_ keeps a
    // variable set to "" apart from one that was not set.
    if (hadOld_) old_ = old;
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/vortrek_registry_XXXXXX";
    dir_ = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    path_ = dir_ + "/registry.ini";
    setenv("VORTREK_REGISTRY_FILE", path_.c_str(), 1);
  }
  ~ScratchRegistry() {
    // The file goes first, since a directory can be removed only when empty.
    std::remove(path_.c_str());
    std::remove(dir_.c_str());
    if (hadOld_) {
      setenv("VORTREK_REGISTRY_FILE", old_.c_str(), 1);
    } else {
      unsetenv("VORTREK_REGISTRY_FILE");
    }
  }
  const std::string& path() const { return path_; }
  std::string Stored() const {
    // Zeroed, so the result is "" if the read writes nothing.
    char value[300] = {};
    os::ReadRegistryString(os::RegistryHive::kCurrentUser, query::kMachineIdKey, query::kMachineIdValue, value,
                           sizeof value);
    return value;
  }

 private:
  bool hadOld_ = false;
  std::string old_, dir_, path_;
};

void ExpectWellFormed(const std::string& stored) {
  static const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Four groups of four characters and three dashes make 19. A failed ASSERT leaves only this
  // helper; the calling test goes on.
  ASSERT_EQ(stored.size(), 19u) << stored;
  for (size_t i = 0; i < stored.size(); ++i) {
    if (i == 4 || i == 9 || i == 14) {
      EXPECT_EQ(stored[i], '-') << stored;
    } else {
      EXPECT_NE(alphabet.find(stored[i]), std::string::npos) << stored;
    }
  }
}

std::string WithoutDashes(std::string s) {
  std::erase(s, '-');
  return s;
}

TEST(QueryMachineId, MadeOnceKeptAndReplacedWhenMalformed) {
  RandomGuard guard;
  ScratchRegistry registry;
  const std::string first = query::GetMachineId();
  const std::string stored = registry.Stored();
  ExpectWellFormed(stored);
  EXPECT_EQ(first, WithoutDashes(stored));
  EXPECT_EQ(first.size(), 16u);
  EXPECT_EQ(std::string(query::GetMachineId()), first) << "a second call reads the stored value";

  // Another process sees the same identifier: the value is in the file.
  std::ifstream in(registry.path());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("[HKEY_CURRENT_USER\\Software\\Vortrek\\QueryClient]"), std::string::npos);
  EXPECT_NE(text.str().find("Crypt=\"" + stored + "\""), std::string::npos);

  // One character too short (18), one too long (20), and empty. The length in the message tells
  // which case failed.
  for (const char* bad : {"abcd-efgh-ijkl-mno", "abcd-efgh-ijkl-mnopq", ""}) {
    ASSERT_EQ(os::WriteRegistryString(os::RegistryHive::kCurrentUser, query::kMachineIdKey,
                                      query::kMachineIdValue, bad),
              os::RegistryWriteResult::kOk);
    const std::string made = query::GetMachineId();
    ExpectWellFormed(registry.Stored());
    EXPECT_EQ(made, WithoutDashes(registry.Stored())) << "a stored value of " << std::strlen(bad);
  }
  // A well-formed stored value is taken as it stands.
  ASSERT_EQ(os::WriteRegistryString(os::RegistryHive::kCurrentUser, query::kMachineIdKey,
                                    query::kMachineIdValue, "ABCD-efgh-1234-WXyz"),
            os::RegistryWriteResult::kOk);
  EXPECT_STREQ(query::GetMachineId(), "ABCDefgh1234WXyz");
}

// ---- Socket helpers ------------------------------------------------------------------

TEST(QuerySockets, ReadableOnlyOnceADatagramArrivedOverLoopback) {
  net::Sockets& sockets = net::SystemSocketLayer();
  net::SocketHandle receiver = net::kNoSocket, sender = net::kNoSocket;
  ASSERT_EQ(sockets.OpenUdp(&receiver), net::SocketError::Ok);
  ASSERT_EQ(sockets.OpenUdp(&sender), net::SocketError::Ok);
  // Port 0 lets the system pick a free port, so parallel runs do not collide; LocalAddress then
  // reports which one to send to.
  ASSERT_EQ(sockets.Bind(receiver, {net::kLoopbackAddress, 0}), net::SocketError::Ok);
  net::Endpoint local;
  ASSERT_EQ(sockets.LocalAddress(receiver, &local), net::SocketError::Ok);
  // Checked before sending, so the later true can only come from the datagram.
  EXPECT_FALSE(query::SocketReadable(sockets, receiver));
  const uint8_t datagram[] = {1, 2, 3};
  ASSERT_EQ(sockets.SendTo(sender, datagram, {net::kLoopbackAddress, local.port}), net::SocketError::Ok);
  // Loopback delivery is immediate in practice; a short poll bounds the wait all the same.
  net::PollEntry entry;
  entry.socket = receiver;
  sockets.Poll({&entry, 1}, nullptr, 1000);
  EXPECT_TRUE(query::SocketReadable(sockets, receiver));
  EXPECT_FALSE(query::SocketReadable(sockets, net::kNoSocket));
  sockets.Close(receiver);
  sockets.Close(sender);

  char* copy = query::CopyString("hostname");
  EXPECT_STREQ(copy, "hostname");
  // The copy belongs to the caller and is released with free, not delete.
  std::free(copy);
  EXPECT_EQ(query::CopyString(nullptr), nullptr);
}

}  // namespace
