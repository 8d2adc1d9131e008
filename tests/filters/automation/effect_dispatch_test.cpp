/*
 * Checks filter automation as a client sees it: tests wrap an effect in a filter object, query it
 * for IDispatch or IZKEffect, and call members by name or by DISPID. A put travels as a Variant
 * through Invoke into the effect's own rules, and the results read through the interface are
 * compared with what the effect holds. The Maze effect comes from the catalog, while a rule test
 * effect brings its own identifiers and type library for kinds of rule that need extra cases. The
 * type library loader is a parameter of makeFilter, which lets one test make loading fail.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "effects/maze/maze_settings.h"
#include "module/class_table.h"
#include "tests/filters/automation/automation_fixture.h"

namespace zk::test {
namespace {

using com::Variant;

std::unique_ptr<Effect> makeMaze() {
    return findFilter("maze")->create();
}

TEST(EffectInterface, QueryInterfaceIdentities) {
    Made made = makeFilter(makeMaze());
    IUnknown* unknown = made.unknown.get();
    // The id asked for is the Maze's own automation interface, but the pointer is typed as
    // IZKEffect, the form in which the tests reach GetProperty and PutProperty for whichever
    // effect they hold.
    auto maze = query<IZKEffect>(unknown, res::findFilterClass("ZKEMaze")->automation);
    auto dispatch = query<IDispatch>(unknown, IID_IDispatch);
    ASSERT_TRUE(maze);
    EXPECT_EQ(static_cast<IDispatch*>(maze.get()), dispatch.get()) << "IDispatch is IZKEMaze";
    auto common = query<IZKMCommon>(unknown, IID_IZKMCommon);
    auto common1 = query<IZKMCommon1>(unknown, IID_IZKMCommon1);
    ASSERT_TRUE(common);
    // IZKMCommon derives from IZKMCommon1, so one pointer can answer for both ids.
    EXPECT_EQ(static_cast<IZKMCommon1*>(common.get()), common1.get());
    EXPECT_TRUE(query<ISpecifyPropertyPages>(unknown, IID_ISpecifyPropertyPages));

    // Every interface leads back to the same object and to each other.
    for (IUnknown* i : {static_cast<IUnknown*>(maze.get()), static_cast<IUnknown*>(common.get())}) {
        // COM identity rule: asking any interface for IUnknown has to give the same pointer,
        // because clients compare those pointers to tell objects apart.
        EXPECT_EQ(query<IUnknown>(i, IID_IUnknown).get(), unknown);
        EXPECT_TRUE(query<IFilterDisplayName>(i, IID_IFilterDisplayName));
    }
    EXPECT_EQ(unknown->QueryInterface(IID_IDispatch, nullptr), E_POINTER);
    // Starts out non-null, so the check below proves that a failed query clears the pointer.
    void* none = &none;
    EXPECT_EQ(unknown->QueryInterface(IID_IPersist, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(query<IZKEffect>(unknown, res::findFilterClass("ZKEAging")->automation))
        << "a Maze filter is no Aging filter";
}

TEST(EffectInterface, TypeInformationIndexAndInterfaceChecks) {
    Made made = makeFilter(makeMaze());
    auto d = query<IDispatch>(made.unknown.get(), IID_IDispatch);
    UINT count = 0;
    EXPECT_EQ(d->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(d->GetTypeInfoCount(nullptr), E_POINTER);

    // Any non-null value will do here. It is never dereferenced and only shows that a bad index
    // resets the out parameter to null.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(&count);
    EXPECT_EQ(d->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(d->GetTypeInfo(0, 0, nullptr), E_POINTER);

    ComPtr<ITypeInfo> first, second;
    ASSERT_EQ(d->GetTypeInfo(0, 0, first.put()), S_OK);
    ASSERT_EQ(d->GetTypeInfo(0, 9999, second.put()), S_OK) << "locale ignored";
    EXPECT_EQ(first.get(), second.get()) << "cached once";
    const com::TypeDesc* desc = nullptr;
    ASSERT_EQ(first->GetTypeDesc(&desc), S_OK);
    EXPECT_EQ(desc->name, "IZKEMaze");

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    Variant result;
    // The interface id argument of Invoke is reserved and must be IID_NULL, so any other id is
    // refused even though member 1 exists.
    EXPECT_EQ(
        d->Invoke(1, IID_IDispatch, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
        DISP_E_UNKNOWNINTERFACE);
    EXPECT_EQ(d->Invoke(99, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    HRESULT hr = S_OK;
    EXPECT_EQ(dispidOf(d.get(), "Divisionz", &hr), DISPID_UNKNOWN);
    EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
    dispidOf(d.get(), "SetMapBuffer", &hr);
    EXPECT_EQ(hr, DISP_E_UNKNOWNNAME) << "only the Bump Map has the method";
}

TEST(EffectInterface, EveryPropertyIsReachableByNameAndDispid) {
    for (const FilterDescriptor* desc : {&findFilter("maze")->descriptor, &ruleTestDescriptor()}) {
        // Comparing addresses works because findFilter hands out the same descriptor on each call.
        // The result decides which effect, ids and type library the object is built with.
        const bool maze = desc == &findFilter("maze")->descriptor;
        Made made = maze ? makeFilter(makeMaze())
                         : makeFilter(makeRuleTestEffect(), &ruleTestIds(), &loadTestTypeLibrary);
        auto d = query<IDispatch>(made.unknown.get(), IID_IDispatch);
        // Queries for IDispatch but uses the result as IZKEffect. This relies on both being the
        // same pointer, which QueryInterfaceIdentities checks for the Maze.
        auto e = query<IZKEffect>(made.unknown.get(), IID_IDispatch);
        for (int field = 0; field < desc->fieldCount(); ++field) {
            const SettingDef& def = desc->settings[field];
            const std::string name(def.property);
            SCOPED_TRACE(name);
            EXPECT_EQ(dispidOf(d.get(), name), def.dispid);
            std::string lower = name;
            for (char& c : lower) c = static_cast<char>(std::tolower(c));
            EXPECT_EQ(dispidOf(d.get(), lower), def.dispid) << "names are case-insensitive";

            HRESULT hr = E_FAIL;
            Variant byName = getByName(d.get(), name, &hr);
            ASSERT_EQ(hr, S_OK);
            const bool isBool = def.type == SettingType::Bool;
            ASSERT_EQ(byName.vt, isBool ? VT_BOOL : VT_I4);
            const LONG stored = made.filter->effect().get(field);
            // Booleans are held as 0 or 1 but cross the interface as VARIANT_FALSE (0) or
            // VARIANT_TRUE (-1), so a stored 1 is expected as -1. Integers and enumerations cross
            // unchanged.
            const LONG expected = isBool ? (stored ? VARIANT_TRUE : VARIANT_FALSE) : stored;
            EXPECT_EQ(isBool ? LONG{byName.boolVal} : byName.lVal, expected);
            LONG byId = 0;
            EXPECT_EQ(e->GetProperty(def.dispid, &byId), S_OK);
            EXPECT_EQ(byId, expected);
            EXPECT_EQ(e->GetProperty(def.dispid, nullptr), E_POINTER);
        }
    }
}

// One put through Invoke and the values read back afterwards, in order: later
// steps see what earlier ones stored.
struct PutStep {
    const char* property;
    LONG value;
    // May name another property than the one put, to show a side effect: putting Right to 5 is
    // checked by reading Left.
    const char* readBack;
    LONG expected;  // through the interface (booleans as -1 / 0)
};

// A failed ASSERT leaves only this function, so the caller still runs its remaining checks. All
// steps work on the one object behind d and depend on their order.
void runSteps(IDispatch* d, std::span<const PutStep> steps) {
    for (const PutStep& s : steps) {
        SCOPED_TRACE(std::string(s.property) + " = " + std::to_string(s.value));
        ASSERT_EQ(putByName(d, s.property, Variant(s.value)), S_OK) << "puts never fail";
        HRESULT hr = E_FAIL;
        Variant v = getByName(d, s.readBack, &hr);
        ASSERT_EQ(hr, S_OK);
        EXPECT_EQ(v.vt == VT_BOOL ? LONG{v.boolVal} : v.lVal, s.expected) << s.readBack;
    }
}

TEST(EffectInterface, MazePutsClampAsTheTableSays) {
    Made made = makeFilter(makeMaze());
    auto d = query<IDispatch>(made.unknown.get(), IID_IDispatch);
    // Left must stay below Right. Right 2000 is cut to 1600, so Left 1700 becomes 1599; putting
    // Right to 5 then pulls Left down to 4, and putting Right to 0 leaves Left at 0. Reordering
    // these rows changes the expected values.
    const PutStep steps[] = {
        {"Divisions", 65, "Divisions", 64},
        {"Divisions", -3, "Divisions", 0},
        {"Divisions", 0, "Divisions", 0},
        {"Divisions", 17, "Divisions", 17},
        {"Enabled", 5, "Enabled", -1},
        {"Enabled", 0, "Enabled", 0},
        {"CenterBreak", -1, "CenterBreak", -1},
        {"Right", 2000, "Right", 1600},
        {"Left", 1700, "Left", 1599},
        {"Right", 5, "Left", 4},
        {"Right", 0, "Left", 0},
        {"Bottom", 9999, "Bottom", 1600},
        {"Top", -4, "Top", 0},
    };
    runSteps(d.get(), steps);
    EXPECT_EQ(made.filter->effect().get(kMazeEnabled), 0);
    EXPECT_EQ(made.filter->effect().get(kMazeCenterBreak), 1) << "stored as 1, not -1";
}

TEST(EffectInterface, RuleKindsClampOrIgnoreAsTheirRulesSay) {
    Made made = makeFilter(makeRuleTestEffect(), &ruleTestIds(), &loadTestTypeLibrary);
    auto d = query<IDispatch>(made.unknown.get(), IID_IDispatch);
    // Three kinds of rule meet here. Strength, Height and Shift clamp to a range. Palette ignores
    // a value outside its list, so 3 and 0 leave it at 1 while 8 is taken. TintType replaces an
    // unlisted value by 2, and each type except 4 also resets Tint to 0x10101010, whereas 4 keeps
    // the 255 put before it.
    const PutStep before[] = {
        {"Strength", 150, "Strength", 100},
        {"Strength", -1, "Strength", 0},
        {"Palette", 3, "Palette", 1},
        {"Palette", 0, "Palette", 1},
        {"Palette", 8, "Palette", 8},
        {"Tint", 255, "Tint", 255},
        {"TintType", 4, "Tint", 255},
        {"TintType", 2, "Tint", 0x10101010},
        {"Tint", 77, "Tint", 77},
        {"TintType", 7, "TintType", 2},
        {"TintType", 1, "Tint", 0x10101010},
        {"Height", 5000, "Height", 1600},
        {"Height", -5, "Height", 1},
        {"Shift", 5000, "Shift", 1599},
        {"Shift", -5000, "Shift", -1599},
    };
    runSteps(d.get(), before);
    EXPECT_EQ(made.filter->effect().get(kRuleTint), 0x10101010) << "TintType 7 reset the tint";

    // With an input connected, limits follow its size instead of 1600. At 640 by 480 Height stops
    // at 480, Right at 640, and Shift at 639, one less than the width.
    made.filter->effect().connectInput(640, 480);
    const PutStep after[] = {
        {"Height", 5000, "Height", 480},
        {"Shift", 700, "Shift", 639},
        {"Right", 2000, "Right", 640},
    };
    runSteps(d.get(), after);
}

TEST(EffectInterface, BooleansCrossAsVariantBool) {
    Made made = makeFilter(makeMaze());
    auto d = query<IDispatch>(made.unknown.get(), IID_IDispatch);
    Effect& effect = made.filter->effect();
    struct Case {
        Variant value;
        int32_t stored;
    };
    // Each value is converted to a boolean before it is stored, so 2 becomes 1, and the texts
    // "True" and "0" are understood as well.
    Case cases[] = {{Variant::fromBool(false), 0},
                    {Variant::fromBool(true), 1},
                    {Variant(2), 1},
                    {Variant(0), 0},
                    {Variant::fromString("True"), 1},
                    {Variant::fromString("0"), 0}};
    for (Case& c : cases) {
        ASSERT_EQ(putByName(d.get(), "Enabled", c.value), S_OK);
        EXPECT_EQ(effect.get(kMazeEnabled), c.stored);
    }
    // A value stored unchecked (registry, stream) still reads as true.
    effect.store(kMazeEnabled, 42);
    Variant v = getByName(d.get(), "Enabled");
    EXPECT_EQ(v.boolVal, VARIANT_TRUE);

    Variant text = Variant::fromString("many");
    EXPECT_EQ(putByName(d.get(), "Divisions", text), DISP_E_TYPEMISMATCH)
        << "text that is no number never reaches the put";
}

// The loader is passed as a plain function pointer and can't capture anything, so its call count
// lives here. The test sets it back to 0 before use.
int gLoads = 0;
// Calls 1 to 3 fail and call 4 loads the library, because the counter is raised before it is
// compared.
HRESULT failTwiceThenLoad(ITypeLib** lib) {
    if (++gLoads <= 3) return TYPE_E_CANTLOADLIBRARY;
    return loadTestTypeLibrary(lib);
}

TEST(EffectInterface, FailedTypeLibraryLoadFailsEachCallAndIsRetried) {
    gLoads = 0;
    // Building the filter must not load the library. The test counts on the four calls below being
    // load attempts 1 to 4: GetTypeInfo, the name lookup and two puts.
    Made made = makeFilter(makeMaze(), nullptr, &failTwiceThenLoad);
    auto d = query<IDispatch>(made.unknown.get(), IID_IDispatch);
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(d->GetTypeInfo(0, 0, info.put()), TYPE_E_CANTLOADLIBRARY);
    HRESULT hr = S_OK;
    dispidOf(d.get(), "Divisions", &hr);
    EXPECT_EQ(hr, TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(putById(d.get(), 7, Variant(3)), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(putById(d.get(), 7, Variant(3)), S_OK) << "the next call tries again";
    EXPECT_EQ(made.filter->effect().get(kMazeDivisions), 3);
    EXPECT_EQ(gLoads, 4);
    // Goes through the same path once more. The count staying at 4 shows that a successful load is
    // kept, while a failed one is not.
    putById(d.get(), 7, Variant(4));
    EXPECT_EQ(gLoads, 4) << "loaded once, then cached";
}

TEST(EffectInterface, MethodsTheEffectLacksAnswerNotImplemented) {
    Made made = makeFilter(makeMaze());
    auto e = query<IZKEffect>(made.unknown.get(), IID_IDispatch);
    BYTE map[3] = {};
    // IZKEffect declares SetMapBuffer for every effect, so the call compiles and reaches an effect
    // without it, which has to answer with an error code.
    EXPECT_EQ(e->SetMapBuffer(map, 1, 1), E_NOTIMPL);
    EXPECT_EQ(e->PutProperty(99, 1), DISP_E_MEMBERNOTFOUND);
    LONG v = 0;
    EXPECT_EQ(e->GetProperty(99, &v), DISP_E_MEMBERNOTFOUND);
}

// An object that aggregates a filter and shows its interfaces as its own.
class Outer final : public CUnknown {
  public:
    Outer() : CUnknown("outer") {
        // The inner filter gets this object as its owner, so the interfaces it hands out count
        // their references on the outer object.
        auto* inner = new TestFilter(GetOwner(), makeMaze());
        // Must be the non-delegating unknown. The delegating one would send QueryInterface back to
        // this class, which forwards it to inner_ again without end.
        inner_ = ComPtr<IUnknown>(inner->NonDelegatingUnknown());
    }
    // IUnknown is answered by the outer object itself to keep one identity for the whole
    // aggregate; every other id goes to the inner filter.
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown) return CUnknown::NonDelegatingQueryInterface(riid, ppv);
        return inner_->QueryInterface(riid, ppv);
    }
    // Reads the count from what Release returns. The AddRef before it balances the call, so the
    // count ends as it was.
    long innerRefs() {
        inner_->AddRef();
        return static_cast<long>(inner_->Release());
    }

  private:
    ComPtr<IUnknown> inner_;
};

TEST(EffectInterface, AggregatedFilterAnswersThroughItsOuterObject) {
    auto* outer = new Outer;
    ComPtr<IUnknown> unknown(outer->NonDelegatingUnknown());
    auto maze = query<IZKEffect>(unknown.get(), res::findFilterClass("ZKEMaze")->automation);
    ASSERT_TRUE(maze);
    EXPECT_EQ(query<IUnknown>(maze.get(), IID_IUnknown).get(), unknown.get());
    // One reference belongs to unknown and one to maze. The temporary from the IUnknown query
    // above is already released.
    EXPECT_EQ(outer->RefCount(), 2) << "the interface holds the outer object";
    EXPECT_EQ(outer->innerRefs(), 1) << "the inner object is held by its outer object only";
    LONG divisions = 0;
    EXPECT_EQ(maze->GetProperty(7, &divisions), S_OK);
    EXPECT_EQ(divisions, 8);
}

TEST(EffectInterface, PutsFromAnotherThreadWhileAReaderLoops) {
    Made made = makeFilter(makeMaze());
    auto d = query<IDispatch>(made.unknown.get(), IID_IDispatch);
    auto e = query<IZKEffect>(made.unknown.get(), IID_IDispatch);
    // The writer waits for reading, so that the puts overlap the reads; done ends the reader's
    // loop.
    std::atomic<bool> reading{false}, done{false};
    std::thread writer([&] {
        while (!reading) {
        }
        for (LONG i = 0; i < 2000; ++i) {
            // Runs from -10 to 89, which crosses both ends of the range 0..64. The put below goes
            // up to 1999, past the limit of 1600. A reader that met a value before it was clamped
            // would see it out of range.
            putById(d.get(), 7, Variant(i % 100 - 10));
            putById(d.get(), 4, Variant(i));
            putById(d.get(), 1, Variant(i & 1));
        }
        done = true;
    });
    bool inRange = true;
    // Sets reading before the first check, so the writer always gets started and the join below
    // returns even if the reader stops early.
    do {
        reading = true;
        LONG divisions = -1, right = -1;
        inRange = e->GetProperty(7, &divisions) == S_OK && e->GetProperty(4, &right) == S_OK &&
                  divisions >= 0 && divisions <= 64 && right <= 1600;
    } while (inRange && !done);
    writer.join();
    EXPECT_TRUE(inRange);
}

}  // namespace
}  // namespace zk::test

namespace zk::test {
namespace {

TEST(EffectInterface, FirstCallsFromSeveralThreadsShareOneTypeInfo) {
    Made made = makeFilter(findFilter("maze")->create());
    auto d = query<IDispatch>(made.unknown.get(), IID_IDispatch);
    std::atomic<int> ready{0};
    // Each thread writes only its own slot, and the slots are read after the joins, so no lock is
    // needed.
    ITypeInfo* seen[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Holds the threads until all four are running, which makes their first GetTypeInfo
            // calls, and so the loading, collide.
            ++ready;
            while (ready < 4) {
            }
            ComPtr<ITypeInfo> info;
            // Only the address is kept. The reference ends with the thread, so the pointers may be
            // compared later but not used. A failed call leaves null.
            if (d->GetTypeInfo(0, 0, info.put()) == S_OK) seen[t] = info.get();
        });
    for (std::thread& t : threads) t.join();
    for (ITypeInfo* info : seen) {
        EXPECT_NE(info, nullptr);
        EXPECT_EQ(info, seen[0]);
    }
}

}  // namespace
}  // namespace zk::test
