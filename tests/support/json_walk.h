#pragma once
// Walks a JSON text with the step-by-step reader as a caller reading an answer does: into every object and
// array, each other value taken whole. Tests rebuild the value to set it beside Json::parse; benchmarks time
// the walk alone.

#include <stdexcept>
#include <string>

#include "core/json.h"
#include "core/json_reader.h"

namespace kivo::test {

// Reads the next value into `Into`: Json rebuilds it; a type with the same few members (object(), array(),
// set(key, value), push(value) and a constructor from a Json) may keep less of it.
template <class Into = Json>
Into walkJson(JsonReader& reader) {
    switch (reader.peek()) {
        case Json::Kind::Object: {
            if (!reader.enterObject()) throw std::logic_error("the reader did not enter an object it saw");
            Into out = Into::object();
            for (std::string key; reader.nextKey(key);) out.set(key, walkJson<Into>(reader));
            return out;
        }
        case Json::Kind::Array: {
            if (!reader.enterArray()) throw std::logic_error("the reader did not enter an array it saw");
            Into out = Into::array();
            while (reader.nextItem()) out.push(walkJson<Into>(reader));
            return out;
        }
        default:
            return Into(reader.value());
    }
}

}  // namespace kivo::test
