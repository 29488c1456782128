/*
 * Takes a snapshot of one directory when constructed and then answers by position from the sorted
 * copy. Files, directories and hidden entries share one list; later changes on disk do not show.
 */
#include "tessel/io/CFileList.h"

#include <algorithm>

#include "zkf/io/DirIterator.h"

namespace tessel::io {

namespace {

int foldAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// As the C run time's stricmp compares: byte-wise with ASCII letters folded
// to lower case, a prefix first.
bool lessIgnoringCase(const std::string& a, const std::string& b)
{
    const size_t length = std::min(a.size(), b.size());
    for (size_t i = 0; i < length; ++i) {
        // Folding gives "B" against "a" as 98 - 97 = 1, so "a" comes first, where plain bytes
        // would put "B" (66) first.
        const int difference =
            foldAscii(static_cast<unsigned char>(a[i])) - foldAscii(static_cast<unsigned char>(b[i]));
        if (difference != 0) {
            return difference < 0;
        }
    }
    return a.size() < b.size();
}

}  // namespace

CFileList::CFileList(const char* directory)
{
    zkf::DirIterator iterator;
    const int flags =
        zkf::DirIterator::kIncludeDirectories | zkf::DirIterator::kIncludeFiles | zkf::DirIterator::kIncludeHidden;
    // A directory that cannot be opened leaves the list empty, with no other sign of failure.
    if (!iterator.Open(directory ? directory : "", flags)) {
        return;
    }
    // An opened iterator already stands on its first entry, so the entry is read before Next().
    do {
        const zkf::DirIterator::Entry& entry = iterator.GetEntry();
        m_files.push_back(SEntry{entry.name, entry.path, entry.size, entry.isDirectory});
    } while (iterator.Next());
    // Names that differ only in case compare as equal; the stable sort keeps them in the order the
    // iterator gave.
    std::stable_sort(m_files.begin(), m_files.end(),
                     [](const SEntry& a, const SEntry& b) { return lessIgnoringCase(a.name, b.name); });
}

CFileList::~CFileList() = default;

const char* CFileList::getFileName(u32 index) const
{
    return index < m_files.size() ? m_files[index].name.c_str() : nullptr;
}

const char* CFileList::getFullFileName(u32 index) const
{
    if (index >= m_files.size()) {
        return nullptr;
    }
    const SEntry& entry = m_files[index];
    // A path shorter than the name cannot contain it, so the name is returned then.
    return entry.path.size() < entry.name.size() ? entry.name.c_str() : entry.path.c_str();
}

bool CFileList::isDirectory(u32 index) const
{
    return index < m_files.size() && m_files[index].isDirectory;
}

}  // namespace tessel::io
