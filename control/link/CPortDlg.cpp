/*
 * A port-choice dialog that lists the numbered ports a usability check accepts, sorted by their
 * display text. On OK it accepts either a "COM" entry (listed or typed), checked again through the
 * same usability check, or any other text as a device path, which must pass the path check.
 * portNumber() turns a chosen "COM" text back into its number and gives 0 when a device path was
 * chosen instead.
 */
#include "control/link/CPortDlg.h"

#include "control/link/CApax.h"
#include "control/link/CSensorLink.h"
#include "control/link/LineProtocol.h"
#include "control/link/PortTable.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

CPortDlg::CPortDlg(CSensorLink& link, QWidget* parent) : QDialog(parent)
{
    // Devices plugged in since the last look get their numbers now.
    PortTable::instance().refresh();
    // The usability check is stored and reused by accept(), so a typed number is judged the same
    // way as a listed one.
    build([&link](int n) { return link.portUsable(n); }, {});
}

CPortDlg::CPortDlg(UsableCheck usable, ItemText itemText, QWidget* parent) : QDialog(parent)
{
    build(usable, itemText);
}

CPortDlg::~CPortDlg() = default;

void CPortDlg::build(const UsableCheck& usable, const ItemText& itemText)
{
    usable_ = usable;
    setWindowTitle(QStringLiteral("Select COM port "));

    auto* label = new QLabel(QStringLiteral("Available COM ports"), this);
    list_ = new QComboBox(this);
    list_->setObjectName(QStringLiteral("233"));
    list_->setEditable(true);
    list_->setInsertPolicy(QComboBox::NoInsert);
    list_->setMinimumWidth(280);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CPortDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPortDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(list_);
    layout->addWidget(buttons);

    struct Item { QString text; int number; };
    QList<Item> items;
    for (int n = 1; n <= PortTable::kMaxPort; ++n) {
        // Without a usability check, no port is listed at all.
        if (!usable || !usable(n))
            continue;
        QString text = itemText ? itemText(n) : PortTable::instance().itemText(n);
        if (text.isEmpty())
            text = QStringLiteral("COM%1").arg(n);
        // The number travels as the item's data, although accept() reads it back from the text.
        items.append({text, n});
    }
    // The list is sorted as text, so COM10 comes before COM2.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
    });
    for (const Item& item : items)
        list_->addItem(item.text, item.number);
    // With no usable port, index -1 leaves the edit line empty.
    list_->setCurrentIndex(items.isEmpty() ? -1 : 0);
}

int CPortDlg::numberOfText(const QString& text)
{
    if (text.size() < 4)
        return 0;
    // Reads the number after the "COM" prefix the way atoi would, stopping at the first non-digit.
    // So "COM12" gives 12, "COM3  /dev/ttyS2" gives 3, and "COM" alone gives 0.
    return kel::atoiText(text.mid(3).toLatin1());
}

int CPortDlg::portNumber() const { return devicePath_.isEmpty() ? numberOfText(port_) : 0; }

bool CPortDlg::deviceOpens(const QString& path)
{
    return CApax::DeviceOpens(path);
}

void CPortDlg::accept()
{
    const QString text = list_->currentText().trimmed();
    // A listed port ("COM3  /dev/ttyS2 ...") or one typed by number must be
    // usable; any other text is taken as a device path that must open.
    bool valid = false;
    QString path;
    // The prefix test is case-sensitive, so "com3" is handled as a device path.
    if (text.startsWith(QLatin1String("COM"))) {
        const int number = numberOfText(text);
        // With no usability check, any positive number is accepted here.
        valid = number > 0 && (!usable_ || usable_(number));
    } else if (!text.isEmpty()) {
        valid = pathCheck_ && pathCheck_(text);
        path = text;
    }
    if (!valid) {
        QMessageBox box(QMessageBox::Warning, QString(),
                        QStringLiteral("Port '%1' is not a valid port").arg(text),
                        QMessageBox::Ok, this);
        box.exec();
        return;
    }
    // port_ keeps the whole entry text, and devicePath_ stays empty unless a path was chosen;
    // portNumber() relies on this pairing.
    port_ = text;
    devicePath_ = path;
    QDialog::accept();
}
