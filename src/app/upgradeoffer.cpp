/*
 * Asks before upgrading an older library file and reports whether the upgrade ran or was declined.
 */
#include "upgradeoffer.h"
#include "messages.h"
#include "upgrade.h"
#include "versions.h"

#include <QFileInfo>
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(upgradeoffer)
};
} // namespace

namespace upgradeoffer {

Outcome offer(const QString& file)
{
    const int from = admin::fileVersion(file);
    // Computed once, so the backup named in the question is the one upgradeFile receives; the
    // question shows it without its folder.
    const QString backup = admin::upgradeBackupName(file, from);
    const QString question = versions::outdatedText(from, false) +
                             Texts::tr("。升级前会先把它备份为 %1。现在升级吗？").arg(QFileInfo(backup).fileName());
    if (!msg::question(question, msg::Title::Default, msg::Default::Yes)) return Outcome::Declined;
    admin::upgradeFile(file, backup);
    return Outcome::Upgraded;
}

} // namespace upgradeoffer
