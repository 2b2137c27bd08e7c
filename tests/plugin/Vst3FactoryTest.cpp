// Reads the built Mireth VST3 module's factory through the SDK interfaces,
// as a VST3 host does before it creates anything.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <dlfcn.h>
#include <string>

using namespace Steinberg;

namespace
{
    // A class ID in the SDK's four-word form, as the SDK lays it out on Linux.
    std::array<char, 16> classId (uint32 w1, uint32 w2, uint32 w3, uint32 w4)
    {
        // Each word is stored with its highest byte first, whatever the machine's byte order:
        // 0xABCDEF01 becomes AB CD EF 01.
        std::array<char, 16> id {};
        const uint32 words[] = { w1, w2, w3, w4 };
        for (int w = 0; w < 4; ++w)
            for (int b = 0; b < 4; ++b)
                id[(size_t) (w * 4 + b)] = (char) ((words[w] >> (24 - 8 * b)) & 0xff);
        return id;
    }

    // Packs a four-letter literal into a word, first letter highest: "Vrno" gives 0x56726E6F,
    // which classId lays out again as the same letters. The array size of 5 counts the terminator,
    // so a literal of another length does not compile. The uint8 casts stop a negative char from
    // spreading sign bits over the word.
    constexpr uint32 code (const char (&c)[5])
    {
        return ((uint32) (uint8) c[0] << 24) | ((uint32) (uint8) c[1] << 16) | ((uint32) (uint8) c[2] << 8) | (uint32) (uint8) c[3];
    }

    // Loads the module anew for each test and owns both the library handle and one reference to
    // the factory.
    class Vst3Module : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // RTLD_NOW makes an unresolved function symbol fail here rather than at a later call;
            // RTLD_LOCAL keeps the module's symbols from resolving references in libraries loaded
            // later.
            handle = dlopen (VELMAR_MIRETH_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE (handle, nullptr) << dlerror();

            using EntryFunction = bool (*) (void*);
            // On Linux a VST3 host must call ModuleEntry with the library handle before it asks
            // for the factory.
            auto moduleEntry = (EntryFunction) dlsym (handle, "ModuleEntry");
            ASSERT_NE (moduleEntry, nullptr);
            ASSERT_TRUE (moduleEntry (handle));

            auto getFactory = (IPluginFactory* (*)()) dlsym (handle, "GetPluginFactory");
            ASSERT_NE (getFactory, nullptr);
            factory = getFactory();
            ASSERT_NE (factory, nullptr);
        }

        // Also runs when SetUp stopped at a failed assertion, hence the null checks. The order
        // matters: the factory's code lives in the library, so it is released before ModuleExit,
        // and dlclose comes last.
        void TearDown() override
        {
            if (factory != nullptr)
                factory->release();
            if (handle != nullptr)
            {
                if (auto moduleExit = (bool (*)()) dlsym (handle, "ModuleExit"))
                    moduleExit();
                dlclose (handle);
            }
        }

        void* handle = nullptr;
        IPluginFactory* factory = nullptr;
    };
}

TEST_F (Vst3Module, FactoryInfo)
{
    PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Varno");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, (int32) PFactoryInfo::kUnicode);
}

TEST_F (Vst3Module, ClassesWithTheirIdentifiersAndInfo)
{
    // A successful query adds a reference, which the release at the end of the test gives back.
    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (factory->queryInterface (IPluginFactory2::iid, (void**) &factory2), kResultOk);
    ASSERT_NE (factory2, nullptr);

    struct Expected { const char* category; std::array<char, 16> cid; };
    // Listed in the order of the factory's class indices, since the loop compares entry i with
    // class i. The two IDs differ only in their second word.
    const Expected expected[] = {
        { "Audio Module Class", classId (0xABCDEF01, 0x9182FAEB, code ("Vrno"), code ("VTmr")) },
        { "Component Controller Class", classId (0xABCDEF01, 0x1234ABCD, code ("Vrno"), code ("VTmr")) },
    };

    ASSERT_EQ (factory2->countClasses(), 2);

    for (int i = 0; i < 2; ++i)
    {
        PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);
        SCOPED_TRACE (info.category);
        EXPECT_STREQ (info.category, expected[i].category);
        // Class IDs are 16 raw bytes without a terminator, so they are compared as memory and not
        // as strings.
        EXPECT_EQ (std::memcmp (info.cid, expected[i].cid.data(), 16), 0);
        EXPECT_STREQ (info.name, "Varno Tesselan Mireth");
        EXPECT_STREQ (info.vendor, "Varno");
        EXPECT_STREQ (info.version, "1.0");
        EXPECT_STREQ (info.sdkVersion, "VST 3.8.0");
        EXPECT_STREQ (info.subCategories, "Fx");
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_EQ (info.cardinality, (int32) PClassInfo::kManyInstances);
    }

    factory2->release();
}

TEST_F (Vst3Module, CreatesTheComponentFromItsClassId)
{
    const auto cid = classId (0xABCDEF01, 0x9182FAEB, code ("Vrno"), code ("VTmr"));
    Vst::IComponent* component = nullptr;
    ASSERT_EQ (factory->createInstance (cid.data(), Vst::IComponent::iid, (void**) &component), kResultOk);
    ASSERT_NE (component, nullptr);
    EXPECT_EQ (component->initialize (nullptr), kResultOk);

    // A host uses this ID to create the matching controller, so it must equal the controller class
    // the factory lists.
    TUID controllerId;
    ASSERT_EQ (component->getControllerClassId (controllerId), kResultOk);
    const auto expected = classId (0xABCDEF01, 0x1234ABCD, code ("Vrno"), code ("VTmr"));
    EXPECT_EQ (std::memcmp (controllerId, expected.data(), 16), 0);

    // The component was initialised above, so it has to be terminated before its reference is
    // released.
    component->terminate();
    component->release();
}
