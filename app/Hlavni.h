// The main window: the menu, the status bar, and the program-state record it owns
// for the whole run.
#pragma once

#include <QMainWindow>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "Dekl.h"

class QAction;
class QMenu;
class QMenuBar;

namespace dx {

class TStatusBar;
class TrafficLogWindow;
namespace trends {
class TrendsWindow;
}

// Where the main window keeps its settings and how it makes its record; the program
// uses the defaults, tests put the settings file into a folder of their own.
struct TForm1Setup {
    std::optional<std::filesystem::path> settingsFile;    // empty: the program's own
    std::function<std::unique_ptr<TData>()> createRecord; // empty: a plain new record
};

class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    explicit TForm1(QWidget* owner = nullptr);
    TForm1(QWidget* owner, TForm1Setup setup);
    ~TForm1() override;

    // The record; nullptr when it could not be made, or once the window has closed.
    TData* Data() const { return data_.get(); }
    TStatusBar* StatusBar1() const { return statusBar_; }

    void FormCreate();
    void FormClose();

    void Pipojen1Click();
    void NastavAdresaRychlost1Click();
    void NastavDIN1Click();
    void NastavDOUT1Click();
    void RestartModulu1Click();
    void OkamDIN1Click();
    void OkamDOUT1Click();
    void OkamCNTClick();
    void StatusRegistr1Click();
    void Konec2Click();
    void Oprogramu1Click();
    void Npovda2Click();
    void ZaznamKomunikaceClick();
    // The traffic log window, once it has been opened.
    TrafficLogWindow* TrafficLog() const { return trafficLog_.get(); }
    void PrubehHodnotClick();
    trends::TrendsWindow* Trends() const { return trends_.get(); }
    void UlozKonfiguraci1Click();
    void NahrajKonfiguraci1Click();
    // "Přehled linky": every module of the line, live; "Připojit" there connects the
    // program to the chosen module as the connection dialog's initialisation does.
    void PrehledLinky1Click();
    // That connection: the record's line with the address; "" when connected, else why not.
    QString ConnectModule(uint8_t address);
    // The window that loads a configuration file into the module, opened on this file
    // (a file opened from the desktop); nothing without a record.
    void LoadConfigFile(const QString& path);
    // A file given on the command line (a file manager's "Open with"): a .dxcfg file as
    // LoadConfigFile; any other name only when it holds a configuration, else a message
    // says why it was not loaded and the window stays.
    void OpenGivenFile(const QString& path);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildMenu();
    void BuildDiagnosticsMenu();
    void ShowConnectionPanels();
    template <typename Form> void RunDialog();

    TForm1Setup setup_;
    std::unique_ptr<TData> data_;
    TStatusBar* statusBar_ = nullptr;
    bool centred_ = false;
    std::unique_ptr<TrafficLogWindow> trafficLog_; // a window of its own, not a child
    std::unique_ptr<trends::TrendsWindow> trends_; // likewise
};

// The name the desktop shows for the running program.
void SetApplicationTitle();

} // namespace dx
