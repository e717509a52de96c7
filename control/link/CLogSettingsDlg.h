#pragma once
// The data logging dialog: a check box that switches logging and, when ticked,
// asks for the log file at once; a cancelled file choice removes the tick.

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLineEdit;

class CLogSettingsDlg : public QDialog {
    Q_OBJECT
public:
    // Asks for the log file; returns its full path, or an empty text when the
    // user cancelled.
    using FileChooser = std::function<QString(QWidget* parent)>;

    explicit CLogSettingsDlg(bool loggingOn, QWidget* parent = nullptr);
    ~CLogSettingsDlg() override;

    // Replaces the file dialog (hosts with their own file choice, tests).
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    // The standard choice: an open-kind file dialog for "*.kel" files that
    // accepts a file that does not exist yet.
    static QString chooseLogFile(QWidget* parent);

    // The values as taken on OK.
    bool enabled() const { return enabled_; }
    QString path() const { return path_; }

    // Shows the file logging goes to now, so the user sees where it goes
    // when opening the dialog again.
    void showCurrentFile(const QString& path);

    QCheckBox* enableBox() const { return enable_; }
    QLineEdit* pathField() const { return pathField_; }

public slots:
    void accept() override;

private:
    void onEnableClicked(bool checked);

    bool enabled_;
    QString path_;
    FileChooser chooser_ = &CLogSettingsDlg::chooseLogFile;
    QCheckBox* enable_;
    QLineEdit* pathField_;
};
