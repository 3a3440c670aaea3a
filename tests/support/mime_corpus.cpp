/*
 * Builds the message list on the first call and keeps it for the rest of the process. The
 * generator script fills a temporary folder, its manifest supplies the leading entries in manifest
 * order, and the .eml files lying beside the script follow. The digest helper works on its own and
 * touches none of this.
 */
#include "tests/support/mime_corpus.h"

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "tests/support/child_process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace kivo::test {

const std::vector<CorpusMessage>& mimeCorpus() {
    static const std::vector<CorpusMessage> corpus = [] {
        // Static because the stored paths point into this folder: as a plain local it would be
        // deleted when the lambda returns.
        static TempDir folder("kivo-corpus");
        const std::string source = std::string(KIVO_FIXTURES) + "/mime";
        runProgramChecked({"python3", source + "/make_corpus.py", folder.path().string()}, 60000);
        std::vector<CorpusMessage> messages;
        const Json manifest = Json::parse(readFile(folder.file("manifest.json")));
        for (const Json& entry : manifest.items()) {
            std::string name = entry.get("file").asString();
            messages.push_back({name, folder.file(name), entry});
        }
        std::vector<std::string> handMade;
        for (const auto& file : std::filesystem::directory_iterator(source))
            if (file.path().extension() == ".eml") handMade.push_back(file.path().string());
        // Directory order is unspecified, so sorting gives the same order on each run.
        std::sort(handMade.begin(), handMade.end());
        for (const std::string& path : handMade)
            messages.push_back({std::filesystem::path(path).filename().string(), path, Json()});
        return messages;
    }();
    return corpus;
}

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: byte 0xa7 gives "a7", so a 32-byte digest gives 64 digits.
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

}  // namespace kivo::test
