#pragma once

// A test fixture whose known folders (home, configuration, documents, ...) lie below a fresh
// temporary folder for the duration of each test.

#include <gtest/gtest.h>

#include "Platform/Shell/KnownFolders.h"
#include "Support/TemporaryFolder.h"

namespace Velmo::Tests
{

class CTemporaryHomeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(home.Path().empty());
        Platform::SetKnownFoldersRoot(home.Path().c_str());
    }
    void TearDown() override { Platform::SetKnownFoldersRoot(nullptr); }

    CTemporaryFolder home;
};

} // namespace Velmo::Tests
