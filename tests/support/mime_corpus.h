#pragma once
// The corpus of made-up, real-world-shaped messages that the MIME reader is checked on: written once per
// test program by tests/fixtures/mime/make_corpus.py into a temporary folder, with what each message
// holds (its manifest entry), followed by the hand-made messages of tests/fixtures/mime.

#include <string>
#include <vector>

#include "core/json.h"

namespace kivo::test {

struct CorpusMessage {
    std::string name;  // file name
    std::string path;
    Json expected;  // the manifest entry; null for the hand-made messages
};

const std::vector<CorpusMessage>& mimeCorpus();

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256Hex(const std::string& bytes);

}  // namespace kivo::test
