/*
 * Lets the user build one sensor line from a command list, a sub list of commands or properties
 * and up to four element fields, send it and read the sensor's answer. Picking a command refills
 * the sub list and sets which fields are enabled; picking an entry refreshes the help panel and
 * refills the fields from replies seen earlier. sendSelected builds the line, wraps a property
 * write in the unlock-and-save sequence and hands each line to the ReplyWatch made in setLink,
 * whose results onAnswer shows; OnLineReceived caches each property reply and fills the fields
 * when it belongs to the picked property.
 */
#include "control/calibration/dialogs/CCommandDlg.h"

#include "control/calibration/CommandLines.h"
#include "control/interface/HelpFile.h"
#include "control/link/CSensorLink.h"
#include "control/link/LineProtocol.h"
#include "control/link/ReplyWatch.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// onCommandSelected switches on these positions: 0 Do, 1 Get and 2 Set use the sub list, while 3
// onward are sent as bare lines.
const char* const kCommands[] = {"Do", "Get", "Set", "Get_All", "Load", "Help"};

QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

CCommandDlg::CCommandDlg(QWidget* parent)
    : QDialog(parent),
      command_(new QComboBox(this)),
      sub_(new QComboBox(this)),
      help_(new QLabel(this)),
      answer_(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Command Dialog"));

    command_->setObjectName(Id::kCommand);
    sub_->setObjectName(Id::kSub);
    for (const char* c : kCommands)
        command_->addItem(QString::fromLatin1(c));
    help_->setObjectName(Id::kHelpText);
    help_->setWordWrap(true);
    help_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    help_->setMinimumHeight(160);
    help_->setFrameShape(QFrame::StyledPanel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wrapped(QStringLiteral("This command dialog is a tool for setting and checking sensor "
                                             "properties and for running commands supported by the sensor."),
                              this));
    layout->addWidget(wrapped(QStringLiteral("To run a command:\r\nSelect a command in the command field and, if "
                                             "neccessary, a sub command in the sub command field and press Send."),
                              this));
    layout->addWidget(wrapped(QStringLiteral("To check a property setting:\r\nSelect the Get command, select a "
                                             "property in the property field and press Send."),
                              this));
    layout->addWidget(wrapped(QStringLiteral("To set a property:\r\nSelect the Set command, select a property in "
                                             "the property field, fill in the new values in the enabled element "
                                             "fields and press Send."),
                              this));

    auto* select = new QGroupBox(QStringLiteral("Select Command and/or property"), this);
    auto* selectGrid = new QGridLayout(select);
    selectGrid->addWidget(new QLabel(QStringLiteral("Command"), select), 0, 0);
    selectGrid->addWidget(new QLabel(QStringLiteral("Sub-command/property"), select), 0, 1);
    selectGrid->addWidget(command_, 1, 0);
    selectGrid->addWidget(sub_, 1, 1);
    layout->addWidget(select);

    auto* elements = new QGroupBox(QStringLiteral("Property Elements"), this);
    auto* elementGrid = new QGridLayout(elements);
    for (int i = 0; i < 4; ++i) {
        elements_[i] = new QLineEdit(elements);
        elements_[i]->setObjectName(Id::kElement[i]);
        elementGrid->addWidget(new QLabel(QStringLiteral("Element %1").arg(i + 1), elements), 0, i);
        elementGrid->addWidget(elements_[i], 1, i);
    }
    layout->addWidget(elements);

    auto* send = new QPushButton(QStringLiteral("&Send"), this);
    send->setObjectName(Id::kSend);
    send->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(Id::kCancel);
    auto* close = new QPushButton(QStringLiteral("Close &Dialog"), this);
    close->setObjectName(Id::kCloseDialog);
    auto* sendColumn = new QVBoxLayout;
    sendColumn->addWidget(new QLabel(QStringLiteral("Press this button to execute the command"), this));
    sendColumn->addWidget(send, 0, Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    buttons->addLayout(sendColumn);
    buttons->addStretch();
    buttons->addWidget(cancel, 0, Qt::AlignBottom);
    buttons->addWidget(close, 0, Qt::AlignBottom);
    layout->addLayout(buttons);
    answer_->setObjectName(Id::kSensorAnswer);
    answer_->setWordWrap(true);
    answer_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(answer_);
    layout->addWidget(help_, 1);

    connect(send, &QPushButton::clicked, this, &CCommandDlg::sendSelected);
    connect(cancel, &QPushButton::clicked, this, &CCommandDlg::reject);
    connect(close, &QPushButton::clicked, this, &CCommandDlg::accept);

    // Opening: "Do" with the commands, "Sample" picked, no element fields.
    command_->setCurrentIndex(0);
    // onCommandSelected is not called here, so this sets up by hand the state it would give "Do".
    fillSub(true);
    sub_->setCurrentIndex(0);
    updateHelp();
    EnableElements(false, 4);

    // activated is emitted only for the user's picks, so the setCurrentIndex calls here and in
    // onCommandSelected run no slot; that is why onCommandSelected refreshes the fields and help
    // itself.
    connect(command_, &QComboBox::activated, this, &CCommandDlg::onCommandSelected);
    connect(sub_, &QComboBox::activated, this, &CCommandDlg::onSubSelected);
}

CCommandDlg::~CCommandDlg() = default;

void CCommandDlg::setLink(CSensorLink* link)
{
    link_ = link;
    // A new link gets a new watch; the old one goes, along with the results it held.
    delete watch_;
    watch_ = new ReplyWatch(link, this);
    // Timeouts given before any link are kept and applied here, but only when a non-negative value
    // was stored.
    if (replyMs_ >= 0)
        watch_->setReplyTimeouts(replyMs_, slowReplyMs_);
    connect(watch_, &ReplyWatch::resultReady, this, &CCommandDlg::onAnswer);
}

void CCommandDlg::setReplyTimeouts(int replyMs, int slowReplyMs)
{
    replyMs_ = replyMs;
    slowReplyMs_ = slowReplyMs;
    if (watch_)
        watch_->setReplyTimeouts(replyMs, slowReplyMs);
}

void CCommandDlg::onAnswer()
{
    // The first line of the last Send that the sensor did not take, if any.
    if (const ReplyWatch::Result* failed = watch_->firstFailure()) {
        answer_->setStyleSheet(QStringLiteral("color: #b00000;"));
        answer_->setText(ReplyWatch::describe(*failed));
    } else if (watch_->pending() == 0 && !watch_->results().isEmpty()) {
        answer_->setStyleSheet(QString());
        answer_->setText(watch_->results().size() == 1 ? ReplyWatch::describe(watch_->results().first())
                                                       : QStringLiteral("The sensor took the lines sent."));
    }
}

QByteArray CCommandDlg::selectedProperty() const
{
    // Empty when the sub list holds commands, is disabled for a bare command, or has no pick;
    // OnLineReceived then fills no field.
    if (subIsCommands_ || !sub_->isEnabled() || sub_->currentIndex() < 0)
        return {};
    return properties_.PropertyName(subIndex());
}

void CCommandDlg::showElementsOf(const QByteArray& property)
{
    if (property == shownProperty_)
        return;  // the fields already hold this property's values (or what was typed for it)
    shownProperty_ = property;
    // A property never answered gives an empty list, so all four fields are blanked.
    const QList<QByteArray> values = replies_.value(property);
    for (int i = 0; i < 4; ++i)
        elements_[i]->setText(i < values.size() ? QString::fromLatin1(values[i]) : QString());
}

void CCommandDlg::EnableElements(bool on, int count)
{
    int enabled = 0;
    // Only counts 1, 2 and 4 change anything; 0 from an unknown property, 3 or any other count
    // leaves the fields as they are.
    switch (count) {
    case 1: enabled = 1; break;
    case 2: enabled = 2; break;
    case 4: enabled = 4; break;
    default: return;
    }
    // The first count fields get on and the rest the opposite: (true, 1) enables only field 1,
    // (false, 4) disables all four.
    for (int i = 0; i < 4; ++i)
        elements_[i]->setEnabled(i < enabled ? on : !on);
}

void CCommandDlg::keyPressEvent(QKeyEvent* event)
{
    // F1 reaches the dialog from whichever field has the focus.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        kel::help::showHelp(this);
        return;
    }
    // Other keys keep the dialog's own handling, such as Esc for reject and Enter for the default
    // Send button.
    QDialog::keyPressEvent(event);
}

void CCommandDlg::fillSub(bool commands)
{
    sub_->clear();
    if (commands) {
        for (int i = 0; i < commands_.CommandCount(); ++i)
            sub_->addItem(QString::fromLatin1(commands_.CommandName(i)), i);
    } else {
        for (int i = 0; i < properties_.PropertyCount(); ++i)
            sub_->addItem(QString::fromLatin1(properties_.PropertyName(i)), i);
    }
    subIsCommands_ = commands;
}

QByteArray CCommandDlg::commandText() const
{
    return command_->currentText().toLatin1();
}

int CCommandDlg::subIndex() const
{
    // -1 when nothing is picked: the catalogues answer it with empty texts.
    return sub_->currentIndex() < 0 ? -1 : sub_->currentData().toInt();
}

void CCommandDlg::updateHelp()
{
    const QByteArray command = commandText();
    QString text;
    // Get and Set show a property's help, the bare commands their help by name, Do the command's
    // help; an index of -1 gives "Invalid property" or an empty panel.
    if (command == "Get" || command == "Set")
        text = properties_.PropertyHelp(subIndex());
    else if (command == "Get_All" || command == "Save" || command == "Load" || command == "Help")
        text = commands_.BareCommandHelp(command);
    else if (command == "Do")
        text = commands_.CommandHelp(subIndex());
    help_->setText(text);
}

void CCommandDlg::onCommandSelected(int position)
{
    switch (position) {
    case 0:
    case 1:
    case 2:
        sub_->setEnabled(true);
        fillSub(position == 0);
        sub_->setCurrentIndex(0);
        // Set starts on Protect, the first property, which has one element, so only field 1 is
        // enabled.
        if (position == 2)
            EnableElements(true, 1);
        else
            EnableElements(false, 4);
        break;
    default:
        sub_->clear();
        sub_->setEnabled(false);
        EnableElements(false, 4);
        break;
    }
    showElementsOf(selectedProperty());
    updateHelp();
}

void CCommandDlg::onSubSelected()
{
    showElementsOf(selectedProperty());
    updateHelp();
    // For Set the fields follow the new property's element count; for Get and Do they keep the
    // state onCommandSelected gave them.
    if (commandText() == "Set")
        EnableElements(true, properties_.ElementCount(subIndex()));
}

void CCommandDlg::sendSelected()
{
    QByteArray e[4];
    for (int i = 0; i < 4; ++i)
        e[i] = elements_[i]->text().toLatin1();

    const QByteArray command = commandText();
    QByteArray line = command;
    bool write = false;
    // Set on PhaseCoef with 1, 2, 3, 4 gives "Set_PhaseCoef(1,2,3,4)", Do on Sample gives
    // "Do_Sample", and Get_All, with the sub list disabled, is sent as "Get_All".
    if (sub_->isEnabled()) {
        line += '_';
        const int index = subIndex();
        if (subIsCommands_) {
            line += commands_.CommandName(index);
        } else {
            line += properties_.PropertyName(index);
            if (command == "Set") {
                line += properties_.ArgumentText(index, e[0], e[1], e[2], e[3]);
                write = true;
            }
        }
    }
    if (watch_) {
        // Clearing first means onAnswer judges only the lines of this Send.
        watch_->clear();
        answer_->clear();
    }
    // A Set becomes "Set_Protect(1)", the line and "Save"; a Set of Protect itself is sent alone.
    const QList<QByteArray> lines =
        write && !line.startsWith("Set_Protect") ? kel::lines::protectedWrite({line}) : QList<QByteArray>{line};
    for (const QByteArray& l : lines)
        send(l);
}

void CCommandDlg::send(const QByteArray& line)
{
    // A closed port drops the line; the dialog says so and carries on.
    if (watch_)
        watch_->send(line);
    else
        answer_->setText(ReplyWatch::describe({line, {}, ReplyWatch::Outcome::NotSent, {}}));
}

void CCommandDlg::OnLineReceived(int index, const QByteArray& text)
{
    // Lines caught by a trigger below kFirstPropertyTrigger are ignored; only property replies
    // reach the cache.
    if (index < kel::kFirstPropertyTrigger)
        return;
    QList<QByteArray> fields = kel::splitReply(text);
    for (QByteArray& f : fields)
        f.replace('\t', QByteArray());
    const qsizetype n = fields.size();
    // A row of a name and 1 to 4 values fills that many fields; anything else empties all.
    const qsizetype values = (n >= 1 && n <= 5) ? n - 1 : 0;
    const QByteArray name = fields.value(0);
    // The cache keeps only the latest reply for each name, and showElementsOf reads it when that
    // property is picked later.
    replies_[name] = fields.mid(1, values);
    // Only the picked property's own reply fills the fields: after Get_All
    // the last line (K1Coef) must not land in, say, Salinity's fields.
    if (name != selectedProperty())
        return;
    // Marking it shown keeps a later pick of the same property from overwriting these values.
    shownProperty_ = name;
    // Fields past the reply's values are blanked, so a one-value reply leaves fields 2 to 4 empty.
    for (int i = 0; i < 4; ++i)
        elements_[i]->setText(i < values ? QString::fromLatin1(fields[i + 1]) : QString());
}
