// What the test main gives every window test process: it shares no Mesa
// shader cache and no program folder with another process.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "GLTestWindow.h"
#include "zkf/io/Fs.h"

namespace {

class GLTestProcessTest : public gltest::GLWindowTest {
protected:
    // True when `path` lies inside the folder the variable names.
    static bool insideFolderOf(const char* variable, const std::string& path)
    {
        const char* folder = std::getenv(variable);
        return folder != nullptr && *folder != '\0' &&
               path.compare(0, std::strlen(folder) + 1, folder + std::string("/")) == 0;
    }
};

}  // namespace

TEST_F(GLTestProcessTest, MesaCompilesEveryShaderAfreshWithoutADiskCache)
{
    const char* disabled = std::getenv("MESA_SHADER_CACHE_DISABLE");
    ASSERT_NE(disabled, nullptr);
    EXPECT_STREQ(disabled, "true");
}

// The framework empties its temporary folder at every start: a folder named
// after the program alone, under the shared /tmp, would be emptied under
// another process's feet.
TEST_F(GLTestProcessTest, TheWindowsProgramFoldersLieInFoldersOfTheProcess)
{
    const std::string temp = app->GetFs()->GetTempDir();
    const std::string home = app->GetFs()->GetHomeDir();
    EXPECT_TRUE(insideFolderOf("TMPDIR", temp)) << temp;
    EXPECT_TRUE(insideFolderOf("XDG_DATA_HOME", home)) << home;
    EXPECT_NE(temp, "/tmp/tessel_gl_tests");
}
