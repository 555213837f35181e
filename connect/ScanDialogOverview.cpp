// The scan dialog's way to the line overview, and the last scan kept for it.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "AddressList.h"
#include "LineOverviewWindow.h"
#include "LineSettings.h"
#include "ModuleLink.h"
#include "Pripojeni.h"
#include "ScanDialog.h"

namespace dx {

std::vector<ops::ScanHit> ScanDialog::Hits() const {
    std::vector<ops::ScanHit> hits;
    for (const auto& row : rows_)
        if (row) hits.push_back(*row);
    return hits;
}

void ScanDialog::RememberScan(const ops::ScanResult& result) {
    if (!data_ || result.found.empty()) return;
    std::vector<uint8_t> addresses;
    for (const ops::ScanHit& hit : result.found)
        addresses.push_back(hit.address);
    // A settings file that cannot be written costs only the list: the scan's table stands.
    (void)ops::SaveLineList(ops::SettingsFileOfRecord(*data_), ops::LineList::LastScan, addresses);
}

void ScanDialog::ButtonOverviewClick() {
    const std::vector<ops::ScanHit> hits = Hits();
    if (Running() || hits.empty() || !spec_) return;
    // The modules of one bus share its speed: the line runs at that of the first found.
    const ops::ScanHit& first = hits.front();
    OverviewLine line;
    line.data = data_;
    line.spec = *spec_;
    line.spec->speed = SpeedOfPosition(first.speedPosition);
    if (first.parityPosition >= 0) line.spec->parity = static_cast<uint8_t>(first.parityPosition);
    if (data_) line.settingsFile = ops::SettingsFileOfRecord(*data_);
    for (const ops::ScanHit& hit : hits)
        if (std::find(line.addresses.begin(), line.addresses.end(), hit.address) ==
            line.addresses.end())
            line.addresses.push_back(hit.address);
    std::sort(line.addresses.begin(), line.addresses.end());
    if (data_)
        line.connect = [this](uint8_t address) {
            // "Použít" on the module's row, then "Inicializace připojení".
            std::optional<ops::ScanHit> hit;
            for (const ops::ScanHit& h : Hits())
                if (h.address == address && !hit) hit = h;
            connection_.EditAddress->setText(QString::number(address));
            if (hit) {
                connection_.ComboSpeed->setCurrentIndex(hit->speedPosition);
                if (hit->parityPosition >= 0)
                    connection_.ComboParity->setCurrentIndex(hit->parityPosition);
            }
            connection_.ButtonInitClick();
            if (!ConnectionOpen(data_)) return connection_.PanelStatus->text();
            chosen_ = hit;
            closedConnection_ = false;
            return QString();
        };
    LineOverviewWindow overview(std::move(line), this);
    overview.exec();
    if (overview.ConnectedModule()) accept();
}

} // namespace dx
