#include "catalogue/customer_choices.h"

#include "files/durable_write.h"
#include "files/ini_file.h"
#include "files/whole_file.h"

#include <cerrno>
#include <sys/stat.h>

namespace selvana::catalogue
{

namespace
{

std::string choicesPath(const std::string &customerFolder)
{
    std::string path = customerFolder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + customerChoicesFileName;
}

bool writeChoice(const std::string &customerFolder, const char *key, const std::string &value)
{
    std::string path = choicesPath(customerFolder);
    std::string text;
    struct stat status {
    };
    bool missing = ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
    if (!missing && !files::readWholeFile(path, text).complete())
        return false; // never replace a file that could not be read: its other lines would go
    std::string updated = files::iniTextWithValue(text, customerChoicesSection, key, value);
    return files::writeFileDurably(
        path, [&](int fd) { return ::fchmod(fd, 0644) == 0 && files::writeAll(fd, updated); });
}

} // namespace

std::optional<int> parsePackageSize(const std::string &text)
{
    if (text.empty() || text.size() > 6)
        return std::nullopt;
    int size = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        size = size * 10 + (c - '0');
    }
    if (size < 1 || size > largestPackageSize)
        return std::nullopt;
    return size;
}

CustomerChoices readCustomerChoices(const std::string &customerFolder)
{
    std::string text;
    if (!files::readWholeFile(choicesPath(customerFolder), text).complete())
        return {};
    CustomerChoices choices;
    choices.packageSize =
        parsePackageSize(files::iniValueFromText(text, customerChoicesSection, packageSizeKey, ""));
    choices.lastProjectFolder =
        files::iniValueFromText(text, customerChoicesSection, lastProjectFolderKey, "");
    return choices;
}

bool writePackageSize(const std::string &customerFolder, int packageSize)
{
    return writeChoice(customerFolder, packageSizeKey, std::to_string(packageSize));
}

bool writeLastProjectFolder(const std::string &customerFolder, const std::string &subFolder)
{
    return writeChoice(customerFolder, lastProjectFolderKey, subFolder);
}

} // namespace selvana::catalogue
