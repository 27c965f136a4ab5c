// AppxManifest.xml through XmlLite (xmllite.dll, loaded from the system folder:
// mingw ships no import library for it), with document type definitions
// prohibited so that a manifest cannot pull in entities or outside files.
#include <windows.h>

#include <objidl.h>
#include <shlwapi.h>
#include <xmllite.h>

#include "os/win/program_icons.h"
#include "os/win/text.h"
#include "os/win/unique_handle.h"

namespace velmora::os::win {

namespace {

using CreateReader = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// IID_IXmlReader, spelled out: the GUID lives in no mingw library.
constexpr GUID READER_IID = {0x7279fc81, 0x709d, 0x4095, {0xb6, 0x3d, 0x69, 0xfe, 0x4b, 0x0d, 0x90, 0x30}};

// Manifests are small; anything deeper than this is not one.
constexpr LONG_PTR MAX_DEPTH = 64;

std::optional<std::string> attribute(IXmlReader* reader, const wchar_t* name) {
    if (reader->MoveToAttributeByName(name, nullptr) != S_OK) return std::nullopt;
    const wchar_t* value = nullptr;
    UINT length = 0;
    if (FAILED(reader->GetValue(&value, &length)) || !value) return std::nullopt;
    return narrow(std::wstring_view(value, length));
}

class XmlLiteManifests : public uninstaller::AppxManifestReader {
public:
    XmlLiteManifests() : library(::LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        if (library) {
            create = reinterpret_cast<CreateReader>(
                reinterpret_cast<void (*)()>(::GetProcAddress(library.get(), "CreateXmlReader")));
        }
    }

    std::optional<std::vector<std::string>> logos(const std::filesystem::path& manifest) const override {
        if (!create) return std::nullopt;
        ComRef<IStream> stream;
        if (FAILED(::SHCreateStreamOnFileEx(manifest.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, FILE_ATTRIBUTE_NORMAL,
                                            FALSE, nullptr, stream.put())))
            return std::nullopt;
        ComRef<IXmlReader> reader;
        if (FAILED(create(READER_IID, reader.put_void(), nullptr))) return std::nullopt;
        if (FAILED(reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) ||
            FAILED(reader->SetProperty(XmlReaderProperty_MaxElementDepth, MAX_DEPTH)) ||
            FAILED(reader->SetInput(stream.get())))
            return std::nullopt;

        std::vector<std::string> found;
        XmlNodeType type = XmlNodeType_None;
        HRESULT status = S_OK;
        while ((status = reader->Read(&type)) == S_OK) {
            if (type != XmlNodeType_Element) continue;
            auto logo = attribute(reader.get(), L"Square44x44Logo");
            if (!logo) logo = attribute(reader.get(), L"Square150x150Logo");
            if (logo) found.push_back(std::move(*logo));
            reader->MoveToElement();
        }
        // S_FALSE is the end of the document; anything else is a parse error.
        if (status != S_FALSE) return std::nullopt;
        return found;
    }

private:
    Module library;
    CreateReader create = nullptr;
};

}  // namespace

std::unique_ptr<uninstaller::AppxManifestReader> make_appx_manifest_reader() {
    return std::make_unique<XmlLiteManifests>();
}

}  // namespace velmora::os::win
