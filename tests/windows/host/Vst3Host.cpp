// A small VST3 host, built from the SDK interfaces alone, that checks a module
// the way a host on Windows uses it. The same source builds natively on Linux,
// so both platforms' modules are driven by identical code.
//
//   velmar-vst3-host signal OUT                 writes the fixed test signal
//   velmar-vst3-host check MODULE NAME CODE     factory and class registration
//   velmar-vst3-host process MODULE --in IN --out OUT [--set ID=VALUE]...
//                    [--save-state FILE] [--load-state FILE] [--block N] [--repeat N]
//   velmar-vst3-host editor MODULE              opens, resizes and closes the editor
//   velmar-vst3-host version MODULE             the module's version resource (Windows)
//
// Audio files are raw 32-bit float, stereo interleaved, 48 kHz. --set takes a
// parameter ID (or title) and a value as the parameter shows it. --block sets the
// block size (512 by default); --repeat runs the signal through that many
// times, each from a fresh start, and prints the shortest processing time.
// Prints what it did; a failure is a message on stderr and exit status 1.

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <public.sdk/source/common/memorystream.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

using namespace Steinberg;

// The SDK defines the other interface IDs in its own sources (compiled in).
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int defaultBlockSize = 512;
constexpr int numChannels = 2;

[[noreturn]] void fail (const std::string& message) { throw std::runtime_error (message); }

void require (bool condition, const std::string& message)
{
    if (! condition)
        fail (message);
}

//==============================================================================
// Loading a module: the platform's entry points around GetPluginFactory.
class Module
{
public:
    explicit Module (const std::string& bundle)
    {
#ifdef _WIN32
        const auto binary = bundle + "\\Contents\\x86_64-win\\" + stem (bundle) + ".vst3";
        handle = LoadLibraryA (binary.c_str());
        if (handle == nullptr)
            fail ("cannot load " + binary + " (error " + std::to_string (GetLastError()) + ")");
        auto initDll = (bool (*)()) symbol ("InitDll");
        require (initDll != nullptr && initDll(), "InitDll failed");
        exitFunction = (bool (*)()) symbol ("ExitDll");
        require (exitFunction != nullptr, "no ExitDll export");
#else
        const auto binary = bundle + "/Contents/x86_64-linux/" + stem (bundle) + ".so";
        handle = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            fail ("cannot load " + binary + ": " + dlerror());
        auto moduleEntry = (bool (*) (void*)) symbol ("ModuleEntry");
        require (moduleEntry != nullptr && moduleEntry (handle), "ModuleEntry failed");
        exitFunction = (bool (*)()) symbol ("ModuleExit");
#endif
        auto getFactory = (IPluginFactory* (PLUGIN_API*)()) symbol ("GetPluginFactory");
        require (getFactory != nullptr, "no GetPluginFactory export");
        factory = getFactory();
        require (factory != nullptr, "GetPluginFactory returned nothing");
    }

    ~Module()
    {
        factory->release();
        if (exitFunction != nullptr)
            exitFunction();
#ifdef _WIN32
        FreeLibrary (handle);
#else
        dlclose (handle);
#endif
    }

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    // The bundle's name without ".vst3": also the name of the binary inside.
    static std::string stem (std::string bundle)
    {
        while (! bundle.empty() && (bundle.back() == '/' || bundle.back() == '\\'))
            bundle.pop_back();
        const auto slash = bundle.find_last_of ("/\\");
        auto name = slash == std::string::npos ? bundle : bundle.substr (slash + 1);
        return name.substr (0, name.rfind (".vst3"));
    }

    IPluginFactory* factory = nullptr;

private:

    void* symbol (const char* name)
    {
#ifdef _WIN32
        return (void*) GetProcAddress (handle, name);
#else
        return dlsym (handle, name);
#endif
    }

#ifdef _WIN32
    HMODULE handle = nullptr;
#else
    void* handle = nullptr;
#endif
    bool (*exitFunction)() = nullptr;
};

template <typename Interface>
Interface* query (FUnknown* object)
{
    Interface* result = nullptr;
    if (object == nullptr || object->queryInterface (Interface::iid, (void**) &result) != kResultOk)
        return nullptr;
    return result;
}

std::string text (const Vst::String128 s)
{
    std::string out;
    for (int i = 0; i < 128 && s[i] != 0; ++i)
        out += s[i] < 128 ? (char) s[i] : '?';
    return out;
}

uint32 fourCharacters (const std::string& code)
{
    require (code.size() == 4, "a code has four characters: " + code);
    return ((uint32) (uint8) code[0] << 24) | ((uint32) (uint8) code[1] << 16)
         | ((uint32) (uint8) code[2] << 8) | (uint32) (uint8) code[3];
}

// A class ID from its four words, in the SDK's layout for this platform.
FUID classId (uint32 word1, uint32 word2, const std::string& manufacturer, const std::string& plugin)
{
    return FUID (word1, word2, fourCharacters (manufacturer), fourCharacters (plugin));
}

//==============================================================================
// The factory and its two classes, as a host reads them before creating anything.
int checkFactory (IPluginFactory& factory, const std::string& name, const std::string& code)
{
    std::vector<std::string> problems;
    auto expect = [&] (bool ok, const std::string& what) { if (! ok) problems.push_back (what); };

    PFactoryInfo info;
    require (factory.getFactoryInfo (&info) == kResultOk, "getFactoryInfo failed");
    expect (std::strcmp (info.vendor, "Varno") == 0, std::string ("factory vendor ") + info.vendor);
    expect (info.url[0] == 0, std::string ("factory url ") + info.url);
    expect (info.email[0] == 0, std::string ("factory e-mail ") + info.email);
    expect (info.flags == PFactoryInfo::kUnicode, "factory flags " + std::to_string (info.flags));

    auto* factory2 = query<IPluginFactory2> (&factory);
    require (factory2 != nullptr, "the factory has no IPluginFactory2");
    expect (factory2->countClasses() == 2, "class count " + std::to_string (factory2->countClasses()));

    const struct { const char* category; FUID cid; } expected[] = {
        { kVstAudioEffectClass, classId (0xABCDEF01, 0x9182FAEB, "Vrno", code) },
        { kVstComponentControllerClass, classId (0xABCDEF01, 0x1234ABCD, "Vrno", code) },
    };

    for (int i = 0; i < 2 && i < factory2->countClasses(); ++i)
    {
        PClassInfo2 c;
        require (factory2->getClassInfo2 (i, &c) == kResultOk, "getClassInfo2 failed");
        const std::string at = "class " + std::to_string (i) + ": ";
        expect (std::strcmp (c.category, expected[i].category) == 0, at + "category " + c.category);
        expect (FUID::fromTUID (c.cid) == expected[i].cid, at + "class ID");
        expect (name == c.name, at + "name " + c.name);
        expect (std::strcmp (c.vendor, "Varno") == 0, at + "vendor " + c.vendor);
        expect (std::strcmp (c.version, "1.0") == 0, at + "version " + c.version);
        expect (std::strcmp (c.sdkVersion, "VST 3.8.0") == 0, at + "SDK " + c.sdkVersion);
        expect (std::strcmp (c.subCategories, "Fx") == 0, at + "sub-categories " + c.subCategories);
        expect (c.classFlags == 0, at + "class flags " + std::to_string (c.classFlags));
        expect (c.cardinality == PClassInfo::kManyInstances, at + "cardinality");
        std::printf ("%s: %s, %s, %s %s, %s\n", c.category, c.name, c.vendor, c.version, c.subCategories, c.sdkVersion);
    }
    factory2->release();

    for (const auto& p : problems)
        std::fprintf (stderr, "factory check: %s\n", p.c_str());
    return problems.empty() ? 0 : 1;
}

//==============================================================================
// Parameter changes handed to the processor: one point per parameter at
// sample 0 of the first block, as a host sends the controller's edits.
class ParameterQueue final : public Vst::IParamValueQueue
{
public:
    ParameterQueue (Vst::ParamID idIn, Vst::ParamValue valueIn) : id (idIn), value (valueIn) {}
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& v) override
    {
        if (index != 0)
            return kInvalidArgument;
        offset = 0;
        v = value;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    Vst::ParamID id;
    Vst::ParamValue value;
};

class ParameterChanges final : public Vst::IParameterChanges
{
public:
    std::vector<ParameterQueue> queues;
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

//==============================================================================
// A component with its controller, connected as a host connects them.
class Instance
{
public:
    Instance (IPluginFactory& factory)
    {
        auto* factory2 = query<IPluginFactory2> (&factory);
        require (factory2 != nullptr, "the factory has no IPluginFactory2");
        TUID componentId {};
        for (int32 i = 0; i < factory2->countClasses(); ++i)
        {
            PClassInfo2 c;
            if (factory2->getClassInfo2 (i, &c) == kResultOk && std::strcmp (c.category, kVstAudioEffectClass) == 0)
                std::memcpy (componentId, c.cid, sizeof (TUID));
        }
        factory2->release();

        require (factory.createInstance (componentId, Vst::IComponent::iid, (void**) &component) == kResultOk,
                 "cannot create the component");
        require (component->initialize (nullptr) == kResultOk, "component initialize failed");
        processor = query<Vst::IAudioProcessor> (component);
        require (processor != nullptr, "the component has no IAudioProcessor");

        TUID controllerId;
        require (component->getControllerClassId (controllerId) == kResultOk, "no controller class ID");
        require (factory.createInstance (controllerId, Vst::IEditController::iid, (void**) &controller) == kResultOk,
                 "cannot create the controller");
        require (controller->initialize (nullptr) == kResultOk, "controller initialize failed");

        componentConnection = query<Vst::IConnectionPoint> (component);
        controllerConnection = query<Vst::IConnectionPoint> (controller);
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);
        }
    }

    ~Instance()
    {
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }
        if (componentConnection != nullptr) componentConnection->release();
        if (controllerConnection != nullptr) controllerConnection->release();
        controller->terminate();
        controller->release();
        processor->release();
        component->terminate();
        component->release();
    }

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    // The framework's parameter ID for a string ID: its 31-based hash, kept
    // within 31 bits.
    static Vst::ParamID hashedId (const std::string& id)
    {
        uint32 hash = 0;
        for (unsigned char c : id)
            hash = 31 * hash + c;
        return hash & 0x7fffffff;
    }

    Vst::ParameterInfo parameter (const std::string& idOrTitle)
    {
        const auto count = controller->getParameterCount();
        for (int pass = 0; pass < 2; ++pass)
            for (int32 i = 0; i < count; ++i)
            {
                Vst::ParameterInfo info;
                if (controller->getParameterInfo (i, info) != kResultOk)
                    continue;
                if (pass == 0 ? info.id == hashedId (idOrTitle) : text (info.title) == idOrTitle)
                    return info;
            }
        fail ("no parameter " + idOrTitle);
    }

    // Sets a parameter through the controller from its value as text, as a
    // host does when a value is typed in; the processor gets it with the
    // first block.
    void set (const std::string& idOrTitle, const std::string& value)
    {
        const auto info = parameter (idOrTitle);
        Vst::String128 typed {};
        for (size_t i = 0; i < value.size() && i < 127; ++i)
            typed[i] = (Vst::TChar) value[i];
        Vst::ParamValue normalised = 0;
        require (controller->getParamValueByString (info.id, typed, normalised) == kResultOk,
                 "the controller does not read " + value + " for " + idOrTitle);
        require (controller->setParamNormalized (info.id, normalised) == kResultOk, "setParamNormalized failed");
        changes.queues.emplace_back (info.id, controller->getParamNormalized (info.id));
        std::printf ("set %s (%s) = %s (normalised %.6f)\n", idOrTitle.c_str(), text (info.title).c_str(),
                     value.c_str(), controller->getParamNormalized (info.id));
    }

    void printParameters()
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info;
            if (controller->getParameterInfo (i, info) != kResultOk || (info.flags & Vst::ParameterInfo::kIsBypass) != 0)
                continue;
            Vst::String128 shown {};
            controller->getParamStringByValue (info.id, controller->getParamNormalized (info.id), shown);
            std::printf ("parameter %s = %.6f (%s)\n", text (info.title).c_str(),
                         controller->getParamNormalized (info.id), text (shown).c_str());
        }
    }

    std::vector<char> saveState()
    {
        MemoryStream stream;
        require (component->getState (&stream) == kResultOk, "getState failed");
        return { stream.getData(), stream.getData() + stream.getSize() };
    }

    void loadState (std::vector<char> bytes)
    {
        MemoryStream forComponent (bytes.data(), (TSize) bytes.size());
        require (component->setState (&forComponent) == kResultOk, "setState failed");
        // The controller takes its values from the component it is connected
        // to; its answer (the SDK base's "not implemented") tells nothing.
        MemoryStream forController (bytes.data(), (TSize) bytes.size());
        controller->setComponentState (&forController);
    }

    // Runs the signal through in blocks of blockSize samples, the last one
    // shorter; adds the time spent in the module's process calls to seconds.
    std::vector<float> process (const std::vector<float>& input, int blockSize, double& seconds)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
        require (processor->setupProcessing (setup) == kResultOk, "setupProcessing failed");
        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
        require (processor->setBusArrangements (&stereo, 1, &stereo, 1) == kResultOk, "stereo buses refused");
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        require (component->setActive (true) == kResultOk, "setActive failed");
        processor->setProcessing (true);
        std::printf ("latency %u samples\n", (unsigned) processor->getLatencySamples());

        const auto frames = input.size() / numChannels;
        std::vector<float> output (input.size());
        std::vector<float> in[numChannels], out[numChannels];
        for (int c = 0; c < numChannels; ++c)
        {
            in[c].resize (blockSize);
            out[c].resize (blockSize);
        }

        for (size_t start = 0; start < frames; start += blockSize)
        {
            const auto n = (int32) std::min<size_t> (blockSize, frames - start);
            float* inPointers[numChannels];
            float* outPointers[numChannels];
            for (int c = 0; c < numChannels; ++c)
            {
                for (int32 i = 0; i < n; ++i)
                    in[c][(size_t) i] = input[(start + (size_t) i) * numChannels + (size_t) c];
                inPointers[c] = in[c].data();
                outPointers[c] = out[c].data();
            }

            Vst::AudioBusBuffers inBus, outBus;
            inBus.numChannels = outBus.numChannels = numChannels;
            inBus.channelBuffers32 = inPointers;
            outBus.channelBuffers32 = outPointers;

            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = n;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            data.inputParameterChanges = start == 0 ? &changes : nullptr;
            const auto before = std::chrono::steady_clock::now();
            const auto result = processor->process (data);
            seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - before).count();
            require (result == kResultOk, "process failed");

            for (int c = 0; c < numChannels; ++c)
                for (int32 i = 0; i < n; ++i)
                    output[(start + (size_t) i) * numChannels + (size_t) c] = out[c][(size_t) i];
        }

        processor->setProcessing (false);
        component->setActive (false);
        return output;
    }

    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;

private:
    Vst::IConnectionPoint* componentConnection = nullptr;
    Vst::IConnectionPoint* controllerConnection = nullptr;
    ParameterChanges changes;
};

//==============================================================================
std::vector<char> readFile (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    require (file.good(), "cannot read " + path);
    return { std::istreambuf_iterator<char> (file), {} };
}

void writeFile (const std::string& path, const void* data, size_t size)
{
    std::ofstream file (path, std::ios::binary);
    file.write ((const char*) data, (std::streamsize) size);
    require (file.good(), "cannot write " + path);
}

// Four seconds of music-like material: a kick, a bass line, a chord and
// noise bursts, with loud peaks, in stereo. The length is not a whole number
// of blocks.
std::vector<float> testSignal()
{
    const int frames = 4 * (int) sampleRate + 300;
    std::vector<float> x ((size_t) frames * numChannels);
    uint32 noise = 12345;
    const double twoPi = 6.283185307179586;
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / sampleRate;
        const double beat = std::fmod (t, 0.5);
        const double kick = 0.9 * std::exp (-beat * 18.0) * std::sin (twoPi * (45.0 + 90.0 * std::exp (-beat * 30.0)) * beat);
        const double bassNote = (int (t * 2.0) % 4 == 3) ? 73.42 : 55.0;
        const double bass = 0.35 * std::sin (twoPi * bassNote * t) + 0.1 * std::sin (twoPi * 2.0 * bassNote * t);
        const double chord = 0.12 * (std::sin (twoPi * 261.63 * t) + std::sin (twoPi * 329.63 * t) + std::sin (twoPi * 392.0 * t));
        noise = noise * 1664525u + 1013904223u;
        const double white = ((noise >> 8) / 8388608.0) - 1.0;
        const double hat = 0.3 * white * std::exp (-std::fmod (t + 0.25, 0.25) * 60.0);
        const double swell = 0.5 + 0.5 * std::sin (twoPi * 0.25 * t);
        x[(size_t) i * 2] = (float) (kick + bass + swell * chord + hat);
        x[(size_t) i * 2 + 1] = (float) (kick + bass + (1.0 - swell) * chord - hat);
    }
    return x;
}

//==============================================================================
#ifdef _WIN32
class Frame final : public IPlugFrame
{
public:
    explicit Frame (HWND w) : window (w) {}
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* r) override
    {
        RECT rect { 0, 0, r->getWidth(), r->getHeight() };
        AdjustWindowRect (&rect, WS_OVERLAPPEDWINDOW, FALSE);
        SetWindowPos (window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top, SWP_NOMOVE | SWP_NOZORDER);
        return view->onSize (r);
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    HWND window;
};

void pumpMessages (int milliseconds)
{
    const auto end = GetTickCount() + (DWORD) milliseconds;
    while (GetTickCount() < end)
    {
        MSG message;
        while (PeekMessageA (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageA (&message);
        }
        Sleep (10);
    }
}

int openEditor (Instance& instance)
{
    auto* view = instance.controller->createView (Vst::ViewType::kEditor);
    require (view != nullptr, "the controller made no editor view");
    require (view->isPlatformTypeSupported (kPlatformTypeHWND) == kResultTrue, "the view does not take an HWND");

    WNDCLASSA windowClass {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA (nullptr);
    windowClass.lpszClassName = "VelmarHostWindow";
    RegisterClassA (&windowClass);

    ViewRect size;
    require (view->getSize (&size) == kResultOk, "getSize failed");
    std::printf ("editor size %d x %d\n", size.getWidth(), size.getHeight());
    RECT rect { 0, 0, size.getWidth(), size.getHeight() };
    AdjustWindowRect (&rect, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowA ("VelmarHostWindow", "Velmar host", WS_OVERLAPPEDWINDOW, 0, 0,
                                 rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                 windowClass.hInstance, nullptr);
    require (window != nullptr, "cannot create a window");
    ShowWindow (window, SW_SHOW);

    Frame frame (window);
    view->setFrame (&frame);
    require (view->attached (window, kPlatformTypeHWND) == kResultOk, "attaching the editor failed");
    pumpMessages (1500);

    require (view->canResize() == kResultTrue, "the editor cannot be resized");
    ViewRect wanted (0, 0, size.getWidth() * 3 / 2, size.getHeight() * 3 / 2);
    view->checkSizeConstraint (&wanted);
    std::printf ("resize to %d x %d\n", wanted.getWidth(), wanted.getHeight());
    require (frame.resizeView (view, &wanted) == kResultOk, "onSize failed");
    pumpMessages (1000);

    ViewRect now;
    view->getSize (&now);
    std::printf ("editor size %d x %d\n", now.getWidth(), now.getHeight());
    require (now.getWidth() == wanted.getWidth() && now.getHeight() == wanted.getHeight(),
             "the editor did not take the new size");

    require (view->removed() == kResultOk, "removing the editor failed");
    view->setFrame (nullptr);
    view->release();
    DestroyWindow (window);
    pumpMessages (200);
    std::printf ("editor closed\n");
    return 0;
}
// The version resource, read as Windows' own file properties read it.
int printVersion (const std::string& bundle)
{
    const auto binary = bundle + "\\Contents\\x86_64-win\\" + Module::stem (bundle) + ".vst3";
    DWORD ignored = 0;
    const auto size = GetFileVersionInfoSizeA (binary.c_str(), &ignored);
    require (size > 0, "no version resource in " + binary);
    std::vector<char> data (size);
    require (GetFileVersionInfoA (binary.c_str(), 0, size, data.data()) != 0, "GetFileVersionInfo failed");

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    require (VerQueryValueA (data.data(), "\\", (void**) &fixed, &length) != 0 && fixed != nullptr, "no fixed file info");
    std::printf ("FileVersion=%lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xffff,
                 fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xffff);
    std::printf ("ProductVersion=%lu.%lu.%lu.%lu\n", fixed->dwProductVersionMS >> 16, fixed->dwProductVersionMS & 0xffff,
                 fixed->dwProductVersionLS >> 16, fixed->dwProductVersionLS & 0xffff);

    for (const char* key : { "CompanyName", "FileDescription", "ProductName", "FileVersion", "ProductVersion" })
    {
        char* value = nullptr;
        const auto path = std::string ("\\StringFileInfo\\040904b0\\") + key;
        if (VerQueryValueA (data.data(), path.c_str(), (void**) &value, &length) != 0 && value != nullptr)
            std::printf ("%s: %s\n", key, value);
    }
    return 0;
}
#else
int openEditor (Instance&)
{
    std::fprintf (stderr, "the editor check runs on Windows only\n");
    return 1;
}

int printVersion (const std::string&)
{
    std::fprintf (stderr, "version resources are Windows' own\n");
    return 1;
}
#endif

int run (const std::vector<std::string>& args)
{
    require (! args.empty(), "usage: velmar-vst3-host signal|check|process|editor ...");
    const auto& command = args[0];

    if (command == "signal" && args.size() == 2)
    {
        const auto x = testSignal();
        writeFile (args[1], x.data(), x.size() * sizeof (float));
        return 0;
    }

    require (args.size() >= 2, "no module given");
    if (command == "version")
        return printVersion (args[1]);

    Module module (args[1]);

    if (command == "check" && args.size() == 4)
        return checkFactory (*module.factory, args[2], args[3]);

    Instance instance (*module.factory);

    if (command == "editor")
        return openEditor (instance);

    require (command == "process", "unknown command " + command);
    std::string in, out, saveTo, loadFrom;
    int blockSize = defaultBlockSize, repeats = 1;
    auto count = [] (const std::string& option, const std::string& value, int most)
    {
        require (! value.empty() && value.size() <= 6 && value.find_first_not_of ("0123456789") == std::string::npos
                     && std::stoi (value) >= 1 && std::stoi (value) <= most,
                 option + " takes a whole number from 1 to " + std::to_string (most));
        return std::stoi (value);
    };
    std::vector<std::pair<std::string, std::string>> settings;
    for (size_t i = 2; i + 1 < args.size(); i += 2)
    {
        const auto& option = args[i];
        const auto& value = args[i + 1];
        if (option == "--in") in = value;
        else if (option == "--out") out = value;
        else if (option == "--save-state") saveTo = value;
        else if (option == "--load-state") loadFrom = value;
        else if (option == "--block") blockSize = count (option, value, 8192);
        else if (option == "--repeat") repeats = count (option, value, 1000);
        else if (option == "--set" && value.find ('=') != std::string::npos)
            settings.emplace_back (value.substr (0, value.find ('=')), value.substr (value.find ('=') + 1));
        else
            fail ("unknown option " + option);
    }
    require (! in.empty() && ! out.empty(), "process needs --in and --out");

    if (! loadFrom.empty())
        instance.loadState (readFile (loadFrom));
    for (const auto& [id, value] : settings)
        instance.set (id, value);
    instance.printParameters();

    const auto bytes = readFile (in);
    require (bytes.size() % (sizeof (float) * numChannels) == 0, in + " is not stereo 32-bit float");
    std::vector<float> input (bytes.size() / sizeof (float));
    std::memcpy (input.data(), bytes.data(), bytes.size());
    std::vector<float> output;
    double fastest = 0.0;
    for (int run = 0; run < repeats; ++run)
    {
        double seconds = 0.0;
        output = instance.process (input, blockSize, seconds);
        fastest = run == 0 ? seconds : std::min (fastest, seconds);
    }
    if (repeats > 1)
        std::printf ("processing took %.1f us per second of audio (shortest of %d runs, %d-sample blocks)\n",
                     1e6 * fastest / ((double) input.size() / numChannels / sampleRate), repeats, blockSize);
    writeFile (out, output.data(), output.size() * sizeof (float));

    if (! saveTo.empty())
    {
        const auto state = instance.saveState();
        writeFile (saveTo, state.data(), state.size());
        std::printf ("state %zu bytes\n", state.size());
    }
    return 0;
}
}

int main (int argc, char** argv)
{
    try
    {
        return run ({ argv + 1, argv + argc });
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "velmar-vst3-host: %s\n", e.what());
        return 1;
    }
}
