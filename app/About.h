// The about box " O programu": the program's picture, name, version, maker and web link.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QUrl>

class QLabel;
class QPushButton;

namespace dx {

// The program's version as the about box shows it after "Verze  ".
inline constexpr const char* kVersionText = "3.00";
// Our own web address, on a domain reserved for examples.
inline constexpr const char* kWebAddress = "https://www.example.com/w_dx610";

// The about box's picture: a DX-61x module on its rail, drawn here.
QPixmap DrawModulePicture(int width, int height);

class TFormOProgramu : public QDialog {
    Q_OBJECT
  public:
    explicit TFormOProgramu(QWidget* owner = nullptr);

    // Appends the version to the version label.
    void FormCreate();
    // The link: opens the web address with the desktop's default handler.
    void Label5Click();
    // "Ok": closes the box.
    void Button1Click();

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr; // the program's name
    QLabel* LabelVersion = nullptr;
    QLabel* Label3 = nullptr; // the maker
    QLabel* Label5 = nullptr; // the web link
    QPushButton* Button1 = nullptr;
};

} // namespace dx
