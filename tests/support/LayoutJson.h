// Layout JSON compiled with the real schema, as flatc -b does in the asset build.
#pragma once

#include "TestFiles.h"

#include <flatbuffers/idl.h>
#include <gtest/gtest.h>

namespace testfiles {

inline std::string compileLayout(const std::string& json) {
    static const std::string schema = readAll(std::filesystem::path(TUFTWICK_SOURCE_DIR) / "engine/schema/layout.fbs");
    flatbuffers::Parser parser;
    EXPECT_TRUE(parser.Parse(schema.c_str())) << parser.error_;
    EXPECT_TRUE(parser.Parse(json.c_str())) << parser.error_ << "\n" << json;
    return std::string(reinterpret_cast<const char*>(parser.builder_.GetBufferPointer()), parser.builder_.GetSize());
}

}  // namespace testfiles
