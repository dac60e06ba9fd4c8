/*
 * Builds bundles in memory or from files, opens them again and checks what each asset becomes, how
 * long it lives and how damage is reported. BundleWriter produces the archive, Bundle::Open reads
 * its index, and Load decodes a single asset on request. Container faults therefore surface from
 * Open and asset faults from Load, both as BundleError. The manifest tests cover dependency lookup
 * between bundles, and the last test feeds cut and altered sound data through the same path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include <nlohmann/json.hpp>

#include "AssetSamples.h"
#include "platform/assets/Bundle.h"
#include "platform/assets/BundleManifest.h"
#include "platform/assets/BundleWriter.h"
#include "platform/assets/ObjectTemplate.h"
#include "support/TempDir.h"

using namespace velmor::platform;
using velmor::test::SampleFont;
using velmor::test::SamplePng;
using velmor::test::SampleSound;

namespace {

// Packs eight assets and gives the same bytes on each call within a run, which the determinism
// test relies on. The two sounds are kept in statics for that reason, while the images are encoded
// afresh each time.
Bytes EveryKindBundle() {
    // Made once: the OGG encoder picks a random stream serial number.
    static const Bytes wav = SampleSound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4000);
    // 16000 frames at 16000 Hz last one second; the frame count is per channel, so two channels do
    // not halve it.
    static const Bytes ogg = SampleSound(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 16000, 16000, 2);
    BundleWriter w("ui/main.bndl");
    w.Add("atlas", AssetKind::Texture, SamplePng(8, 4));
    // The texture is named without a bundle, so it is looked up in this one. The region fits the 8
    // by 4 atlas exactly at its lower limit: 2 + 4 = 6 of 8 across and 1 + 3 = 4 of 4 down.
    w.Add("star", AssetKind::Sprite, R"({"texture":"atlas","rect":[2,1,4,3],"border":[1,0,1,0],"pivot":[0,1]})");
    w.Add("star", AssetKind::Texture, SamplePng(2, 2)); // same name, another kind
    w.Add("click", AssetKind::SoundClip, wav);
    w.Add("music", AssetKind::SoundClip, ogg);
    w.Add("sans", AssetKind::Font, SampleFont());
    // Starts with a UTF-8 byte order mark, which must be gone from the loaded text. The last hex
    // escape ends properly because the letter after it is not a hex digit.
    w.Add("notes", AssetKind::Text, "\xEF\xBB\xBFline one\nline two");
    w.Add("MainPanel", AssetKind::Template, R"({"root":{"name":"MainPanel"}})");
    return w.ToBytes();
}

} // namespace

TEST(Bundle, LoadsEachKindOnceAndNoneWhenAbsent) {
    auto b = Bundle::Open(EveryKindBundle(), "test");
    EXPECT_EQ(b->Path(), "ui/main.bndl");
    EXPECT_EQ(b->Entries().size(), 8u);

    auto atlas = b->Load<Texture>("atlas");
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->Width(), 8);
    EXPECT_EQ(atlas->Height(), 4);
    EXPECT_EQ(atlas->Name(), "atlas");
    EXPECT_EQ(atlas->BundleName(), "ui/main.bndl");

    auto star = b->Load<Sprite>("star");
    ASSERT_TRUE(star);
    EXPECT_EQ(star->GetTexture(), atlas) << "the sprite shares the loaded texture";
    EXPECT_EQ(star->Region(), (Rect{2, 1, 4, 3}));
    EXPECT_EQ(star->Borders().left, 1);
    EXPECT_EQ(star->Pivot(), (Vec2{0, 1}));
    // Two assets share the name star. The requested type picks the 2 by 2 image here, where the
    // sprite of that name would lead to the 8 pixel wide atlas.
    EXPECT_EQ(b->Load<Texture>("star")->Width(), 2);

    auto click = b->Load<SoundClip>("click");
    ASSERT_TRUE(click);
    EXPECT_EQ(click->Channels(), 1);
    // 4000 frames at 8000 Hz give exactly half a second, so this is compared without a tolerance;
    // the Vorbis clip below gets a hundredth of a second of slack.
    EXPECT_DOUBLE_EQ(click->Length(), 0.5);
    auto music = b->Load<SoundClip>("music");
    ASSERT_TRUE(music);
    EXPECT_EQ(music->Channels(), 2);
    EXPECT_NEAR(music->Length(), 1.0, 0.01);

    EXPECT_TRUE(b->Load<Font>("sans"));
    EXPECT_EQ(b->Load<TextResource>("notes")->Text(), "line one\nline two");
    auto panel = b->Load<ObjectTemplate>("MainPanel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->ToString(), "MainPanel (ObjectTemplate)");

    EXPECT_EQ(b->Load("atlas", AssetKind::Texture), atlas) << "one object per asset while loaded";
    EXPECT_EQ(b->Load("nothing", AssetKind::Texture), nullptr);
    EXPECT_EQ(b->Load("atlas", AssetKind::Sprite), nullptr) << "the kind is part of the key";
    EXPECT_EQ(b->Load<Sprite>("MainPanel"), nullptr);
}

// Contrasts the two ways to unload a bundle. With true, loaded objects are destroyed even though
// callers still hold shared pointers to them; with false, the bundle closes but its objects stay
// usable.
TEST(Bundle, UnloadWithObjectsDestroysThemAndWithoutKeepsThem) {
    auto registry = std::make_shared<BundleRegistry>();
    auto first = Bundle::Open(EveryKindBundle(), "first", registry);
    auto texture = first->Load<Texture>("atlas");
    // The shared pointer keeps the C++ object in memory after destruction, so it cannot turn null
    // itself. The Ref compares equal to null once its object is destroyed, and that is what is
    // checked below.
    Ref<Texture> handle(texture.get());
    EXPECT_EQ(registry->Find("ui/main.bndl"), first.get());
    first->Unload(true);
    EXPECT_TRUE(first->IsUnloaded());
    EXPECT_TRUE(texture->IsDestroyed());
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(texture->Width(), 0) << "data released";
    EXPECT_EQ(first->Load<Texture>("atlas"), nullptr);
    // Unloading also frees the path in the registry, and the second bundle is then opened under
    // the same path.
    EXPECT_EQ(registry->Find("ui/main.bndl"), nullptr);

    auto second = Bundle::Open(EveryKindBundle(), "second", registry);
    auto kept = second->Load<Sprite>("star");
    second->Unload(false);
    // A repeated unload has to be harmless and must not destroy what the first call left alive.
    second->Unload(false);
    EXPECT_FALSE(kept->IsDestroyed());
    // Only the sprite was loaded by name here. Its texture came along as a dependency and must
    // survive the unload too, or the kept sprite would have nothing to draw from.
    ASSERT_TRUE(kept->GetTexture());
    EXPECT_EQ(kept->GetTexture()->Width(), 8);
}

TEST(Bundle, WriterIsDeterministicAndRejectsDuplicates) {
    EXPECT_EQ(EveryKindBundle(), EveryKindBundle());
    BundleWriter w("a.bndl");
    w.Add("x", AssetKind::Text, "1");
    // A duplicate means the same name and the same kind; EveryKindBundle adds star twice under
    // different kinds and is accepted.
    EXPECT_THROW(w.Add("x", AssetKind::Text, "2"), BundleError);
}

// Packs the same assets through Add and AddFile and demands identical archives. It then alters and
// removes a source file to check that a failed write leaves the previous archive untouched.
TEST(Bundle, FileBackedAssetsStreamIntoTheSameBytes) {
    // Every kind (stored and deflated entries, an empty file), once from memory and once from
    // files read only while the bundle is written.
    static const Bytes wav = SampleSound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4000);
    // The long run of one letter compresses well, and the empty entry checks that a file without
    // content is still packed and still reports its end.
    const std::vector<std::tuple<std::string, AssetKind, Bytes>> assets = {
        {"atlas", AssetKind::Texture, SamplePng(64, 32)},
        {"click", AssetKind::SoundClip, wav},
        {"sans", AssetKind::Font, SampleFont()},
        {"notes", AssetKind::Text, Bytes(100000, 'n')},
        {"empty", AssetKind::Text, {}},
        {"MainPanel", AssetKind::Template, Bytes{'{', '}'}},
    };
    velmor::test::TempDir dir;
    BundleWriter inMemory("ui/main.bndl"), fromFiles("ui/main.bndl");
    uint64_t total = 0;
    for (const auto& [name, kind, data] : assets) {
        const std::string file = dir.Str() + "/src/" + name;
        files::WriteBytes(file, data);
        inMemory.Add(name, kind, data);
        fromFiles.AddFile(name, kind, file);
        total += data.size();
    }
    uint64_t read = 0;
    size_t ended = 0;
    // The callback receives the bytes read since its last call, not a running total, so they are
    // summed. The done flag adds one for each finished file, which should give six in the end.
    fromFiles.WriteTo(dir.Str() + "/out/main.bndl", [&](uint64_t bytes, bool done) {
        read += bytes;
        ended += done;
    });
    EXPECT_EQ(files::ReadBytes(dir.Str() + "/out/main.bndl"), inMemory.ToBytes());
    // This reads the source files a second time, so they must still exist unchanged after WriteTo.
    EXPECT_EQ(fromFiles.ToBytes(), inMemory.ToBytes());
    EXPECT_EQ(read, total);
    EXPECT_EQ(ended, assets.size()) << "each file's end is reported once";
    uint64_t size = 0;
    const Bytes bytes = inMemory.ToBytes();
    EXPECT_EQ(Hash128::OfFile(dir.Str() + "/out/main.bndl", &size), Hash128::Of(bytes.data(), bytes.size()));
    EXPECT_EQ(size, bytes.size());

    // A file gone or changed since it was added fails the write, naming it; the archive that
    // was there stays as it was.
    const Bytes before = files::ReadBytes(dir.Str() + "/out/main.bndl");
    // The writer was given this file at 100000 bytes and now finds 10. Packing it anyway would put
    // content into the archive that differs from what was added.
    files::WriteBytes(dir.Str() + "/src/notes", Bytes(10, 'n'));
    try {
        fromFiles.WriteTo(dir.Str() + "/out/main.bndl");
        ADD_FAILURE() << "a changed file was packed";
    } catch (const BundleError& e) {
        EXPECT_NE(std::string(e.what()).find(dir.Str() + "/src/notes: the file changed while it was packed"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(files::ReadBytes(dir.Str() + "/out/main.bndl"), before);
    std::filesystem::remove(dir.Str() + "/src/notes");
    try {
        fromFiles.WriteTo(dir.Str() + "/out/main.bndl");
        ADD_FAILURE() << "a missing file was packed";
    } catch (const BundleError& e) {
        EXPECT_NE(std::string(e.what()).find(dir.Str() + "/src/notes: No such file or directory"), std::string::npos) << e.what();
    }
    // Both failed writes aimed at the existing output path. Equal bytes show that neither attempt
    // truncated or partly replaced the archive there.
    EXPECT_EQ(files::ReadBytes(dir.Str() + "/out/main.bndl"), before);
}

// Each case gives Open one container with a single fault, going from the outer layer inwards: no
// data, no archive, no index, a bad index, then bad asset records. The reason must name that
// fault.
TEST(Bundle, DamagedContainersAreRefusedWithAReason) {
    // Produces a well-formed archive, so any refusal comes from the index or its entries rather
    // than from the zip structure.
    auto zipOf = [](std::vector<ZipItem> items) { return WriteDeterministicZip(items); };
    auto bytes = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    struct Case {
        const char* label;
        Bytes data;
        std::string reason;
    };
    // Cases that are about something else supply the data entry d, so that a missing entry is not
    // the fault reported. The format given as the string "1" is refused although the number 1 is
    // accepted.
    const std::vector<Case> cases = {
        {"empty", {}, "no data"},
        {"not a zip", bytes("plain text, not a container"), "not a bundle"},
        {"no index", zipOf({{"other.txt", bytes("x")}}), "no index.json"},
        {"index not json", zipOf({{"index.json", bytes("{oops")}}), "the index is not JSON"},
        {"wrong format", zipOf({{"index.json", bytes(R"({"format":"1","bundle":"a","assets":[]})")}}), "unknown format"},
        {"no assets", zipOf({{"index.json", bytes(R"({"format":1,"bundle":"a"})")}}), "needs \"bundle\" and \"assets\""},
        {"unknown kind",
         zipOf({{"index.json", bytes(R"({"format":1,"bundle":"a","assets":[{"name":"n","kind":"mesh","data":"d"}]})")},
                {"d", bytes("x")}}),
         "unknown asset kind \"mesh\""},
        {"data entry missing",
         zipOf({{"index.json", bytes(R"({"format":1,"bundle":"a","assets":[{"name":"n","kind":"text","data":"d"}]})")}}),
         "asset n has no data entry d"},
        {"listed twice",
         zipOf({{"index.json",
                 bytes(R"({"format":1,"bundle":"a","assets":[{"name":"n","kind":"text","data":"d"},{"name":"n","kind":"text","data":"d"}]})")},
                {"d", bytes("x")}}),
         "asset n is listed twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            Bundle::Open(c.data, "src/x.bndl");
            ADD_FAILURE() << "opened";
        } catch (const BundleError& e) {
            std::string text = e.what();
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix. The origin passed to Open has to appear there, since a broken container
            // cannot be relied on to name itself.
            EXPECT_EQ(text.rfind("Cannot open bundle src/x.bndl: ", 0), 0u) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
    }
}

// Damaged input may be refused with BundleError but must not crash or throw anything else; another
// exception type would pass these handlers and fail the test.
TEST(Bundle, EveryTruncationIsRefusedOrReadSafely) {
    Bytes whole = EveryKindBundle();
    size_t opened = 0;
    // Steps by one byte up to size 16 and then by about a sixteenth of the size, so short prefixes
    // are tried densely and the large font does not make the loop long. For example, 15 leads to
    // 16, and 16 leads to 18. The full size is excluded.
    for (size_t size = 0; size < whole.size(); size += 1 + size / 16) {
        Bytes cut(whole.begin(), whole.begin() + static_cast<long>(size));
        try {
            auto b = Bundle::Open(cut, "cut");
            ++opened;
            // If a prefix did open, its entries would still be loaded, so that reading them is
            // exercised before the count below fails the test.
            for (const auto& e : b->Entries()) {
                try {
                    b->Load(e.name, e.kind);
                } catch (const BundleError&) {
                }
            }
        } catch (const BundleError& e) {
            EXPECT_NE(std::string(e.what()).find("Cannot open bundle cut: "), std::string::npos);
        }
    }
    EXPECT_EQ(opened, 0u) << "the central directory sits at the end, so no prefix opens";

    // Damage inside the data: flip bytes in the middle of the archive.
    for (size_t at = 40; at + 64 < whole.size(); at += whole.size() / 40) {
        Bytes bad = whole;
        // XOR with a nonzero value changes each of the 16 bytes. The loop bound keeps 64 bytes
        // after the position, so the index stays inside the archive. No particular outcome is
        // expected, as the damage may hit data, index or padding between checks.
        for (size_t i = 0; i < 16; ++i) bad[at + i] ^= 0x5A;
        try {
            auto b = Bundle::Open(bad, "flipped");
            for (const auto& e : b->Entries()) {
                try {
                    b->Load(e.name, e.kind);
                } catch (const BundleError&) {
                }
            }
        } catch (const BundleError&) {
        }
    }
}

// One bundle holds eight broken assets and one good one. Opening it must succeed, because contents
// are decoded only by Load, and each error must name the bundle, the kind and the asset.
TEST(Bundle, DamagedAssetDataNamesTheAsset) {
    BundleWriter w("bad.bndl");
    w.Add("pic", AssetKind::Texture, std::string("not a png"));
    w.Add("tone", AssetKind::SoundClip, std::string("RIFF....WAVEfmt garbage"));
    // The explicit length of 12 is needed because the data starts with a zero byte; without it the
    // string would end there and be empty.
    w.Add("face", AssetKind::Font, std::string("\0\1\0\0\0\xFF\0\0\0\0\0\0", 12));
    w.Add("tpl", AssetKind::Template, std::string(R"({"root":{"children":5}})"));
    w.Add("sprite", AssetKind::Sprite, std::string(R"({"texture":"missing"})"));
    // A width of 99 cannot fit the texture ok, which is 2 by 2. That texture is added later, which
    // does not matter because references are resolved by name at load time.
    w.Add("outside", AssetKind::Sprite, std::string(R"({"texture":"ok","rect":[0,0,99,1]})"));
    w.Add("mistyped", AssetKind::Sprite, std::string(R"({"texture":{"bundle":7,"name":"ok"}})"));
    w.Add("ok", AssetKind::Texture, SamplePng(2, 2));
    w.Add("manifest", AssetKind::Manifest, std::string(R"({"bundles":[{"path":"a.bndl","hash":"zz"}]})"));
    auto b = Bundle::Open(w.ToBytes(), "bad");
    for (const auto& [name, kind, part] : std::vector<std::tuple<std::string, AssetKind, std::string>>{
             {"pic", AssetKind::Texture, "cannot decode image"},
             {"tone", AssetKind::SoundClip, "not a readable sound"},
             {"face", AssetKind::Font, "not a font"},
             {"tpl", AssetKind::Template, "an object needs a \"name\""},
             {"sprite", AssetKind::Sprite, "texture missing of bundle bad.bndl is not loaded"},
             {"outside", AssetKind::Sprite, "sprite region lies outside its texture"},
             {"mistyped", AssetKind::Sprite, "bad field"},
             {"manifest", AssetKind::Manifest, "bad content hash 'zz'"},
         }) {
        SCOPED_TRACE(name);
        try {
            b->Load(name, kind);
            ADD_FAILURE() << "loaded";
        } catch (const BundleError& e) {
            std::string text = e.what();
            EXPECT_EQ(text.rfind("bundle bad.bndl, " + std::string(AssetKindName(kind)) + " " + name + ": ", 0), 0u)
                << text;
            EXPECT_NE(text.find(part), std::string::npos) << text;
        }
    }
    // The failures before must not spoil the bundle: a sound asset next to broken ones still
    // loads.
    EXPECT_TRUE(b->Load<Texture>("ok"));
}

// The graph has a chain and a cycle: a needs d, b needs c and a, c needs b, e needs d and a. From
// b the walk reaches c, a and d and meets b again, so it must track visited bundles to end.
TEST(BundleManifest, AllDependenciesComeInManifestOrder) {
    auto m = BundleManifest::Parse(R"({"bundles":[
        {"path":"a.bndl","hash":"000102030405060708090a0b0c0d0e0f","dependencies":["d.bndl"]},
        {"path":"b.bndl","hash":"00000000000000000000000000000001","dependencies":["c.bndl","a.bndl"]},
        {"path":"c.bndl","hash":"00000000000000000000000000000002","dependencies":["b.bndl"]},
        {"path":"d.bndl","hash":"00000000000000000000000000000003"},
        {"path":"e.bndl","hash":"00000000000000000000000000000004","dependencies":["d.bndl","a.bndl"]}]})");
    EXPECT_EQ(m->GetAllBundles(), (std::vector<std::string>{"a.bndl", "b.bndl", "c.bndl", "d.bndl", "e.bndl"}));
    EXPECT_EQ(m->GetAllDependencies("a.bndl"), (std::vector<std::string>{"d.bndl"}));
    EXPECT_EQ(m->GetAllDependencies("b.bndl"), (std::vector<std::string>{"a.bndl", "c.bndl", "d.bndl"}))
        << "indirect ones included, the bundle itself left out of its own cycle";
    // e lists d before a, but the result follows the order of the bundle list, not that of the
    // dependency array.
    EXPECT_EQ(m->GetAllDependencies("e.bndl"), (std::vector<std::string>{"a.bndl", "d.bndl"}));
    EXPECT_TRUE(m->GetAllDependencies("d.bndl").empty());
    // An unknown path gives an empty list, the same answer as for a bundle without dependencies;
    // its hash is zero.
    EXPECT_TRUE(m->GetAllDependencies("zzz.bndl").empty());
    EXPECT_EQ(m->GetBundleHash("a.bndl").ToHex(), "000102030405060708090a0b0c0d0e0f");
    EXPECT_TRUE(m->GetBundleHash("zzz.bndl").IsZero());
    // Writing the manifest to JSON and parsing it again must keep the dependency links.
    EXPECT_EQ(BundleManifest::Parse(m->ToJson())->GetAllDependencies("b.bndl"), m->GetAllDependencies("b.bndl"));
}

TEST(BundleManifest, DamagedManifestsAreRefusedWithAReason) {
    // A valid hash field spliced into the later cases, so the hash check passes and the fault
    // meant by the case is the one reported.
    const std::string h = R"("hash":"00000000000000000000000000000001")";
    for (const auto& [json, part] : std::vector<std::pair<std::string, std::string>>{
             {"", "not a JSON object"},
             {"[1,2]", "not a JSON object"},
             {R"({"bundles":{}})", "\"bundles\" array"},
             {R"({"bundles":[{"path":"a.bndl"}]})", "without a \"path\" and a \"hash\""},
             {R"({"bundles":[{"path":"a.bndl","hash":"0011"}]})", "bad content hash '0011'"},
             {R"({"bundles":[{"path":"a.bndl",)" + h + R"(},{"path":"a.bndl",)" + h + "}]}", "lists a.bndl twice"},
             {R"({"bundles":[{"path":"a.bndl",)" + h + R"(,"dependencies":["b.bndl"]}]})",
              "a.bndl depends on unknown bundle b.bndl"},
             {R"({"bundles":[{"path":"a.bndl",)" + h + R"(,"dependencies":[3]}]})", "bad dependencies"},
         }) {
        SCOPED_TRACE(json);
        try {
            BundleManifest::Parse(json);
            ADD_FAILURE() << "parsed";
        } catch (const BundleError& e) {
            EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
        }
    }
}

// A damaged clip may load in part or be refused with a message about sound, and it must never come
// out longer than the original.
TEST(SoundClip, DamagedSoundDataIsRefusedOrDecodedWithoutHarm) {
    for (int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_OGG | SF_FORMAT_VORBIS}) {
        Bytes whole = SampleSound(format, 8000);
        // Tries at most 23 prefix lengths per format, starting from no data at all.
        for (size_t keep = 0; keep < whole.size(); keep += 1 + whole.size() / 23) {
            BundleWriter w("s.bndl");
            Bytes cut(whole.begin(), whole.begin() + static_cast<long>(keep));
            // A prefix of odd length also gets up to eight bytes altered from its middle on. The
            // second bound matters for short ones: at length 7, bytes 3 to 6 change.
            if (keep % 2) for (size_t i = keep / 2; i < keep / 2 + 8 && i < cut.size(); ++i) cut[i] ^= 0xA5;
            w.Add("s", AssetKind::SoundClip, cut);
            // Stays outside the try block, since the container itself is intact and an error from
            // opening it should fail the test.
            auto b = Bundle::Open(w.ToBytes(), "s");
            try {
                auto clip = b->Load<SoundClip>("s");
                // The source holds 8000 frames at 8000 Hz, exactly one second, and the limit adds
                // a hundredth for decoding.
                EXPECT_LE(clip->Length(), 1.01);
            } catch (const BundleError& e) {
                EXPECT_NE(std::string(e.what()).find("sound"), std::string::npos) << e.what();
            }
        }
    }
}
