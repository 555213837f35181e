// The connection dialog " Připojení modulu": the interface kind and its parameters,
// the module address and the speed, and the button that opens the connection.
#pragma once

#include <QDialog>

#include "Dekl.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace dx {

class TStaleInput;

class TFormPripojeni : public QDialog {
    Q_OBJECT
  public:
    explicit TFormPripojeni(QWidget* owner = nullptr);

    void SetData(TData* record) { data_ = record; }
    TData* Data() const { return data_; }

    // Fills the controls from the record.
    void FormShow();
    // Shows the parameter rows of the newly chosen interface, filled from the record.
    void ComboInterfaceChange();
    // "Inicializace připojení": opens the connection with what the controls hold.
    void ButtonInitClick();
    // "Cancel": closes the dialog; nothing is stored or undone.
    void ButtonCancelClick();
    // "…" beside the COM port number: the list of serial devices; the chosen one's
    // COM number goes into the field.
    void ButtonPortsClick();
    // "Vyhledat moduly…": the bus scan for the line the fields describe; the module
    // chosen there fills the address, the speed and the parity.
    void ButtonScanClick();

    // Shows a message in the status panel and repaints it at once.
    void SetStatusText(const QString& text);

    // The controls, top to bottom.
    QComboBox* ComboInterface;
    QLabel* LabelParam1;
    QLineEdit* EditParam1;
    QPushButton* ButtonPorts; // beside the first field, for the two COM kinds
    QComboBox* ComboEuart;    // in the place of the first parameter field
    QLabel* LabelParam2;
    QLineEdit* EditParam2;
    QComboBox* ComboParity; // in the place of the second parameter field
    QLabel* LabelParam3;
    QLineEdit* EditParam3;
    QLineEdit* EditAddress;
    QComboBox* ComboSpeed;
    QLabel* PanelStatus;
    QPushButton* ButtonInit;
    QPushButton* ButtonCancel;
    QPushButton* ButtonScan; // beside the address

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void FormCreate();
    void ShowParameterRows(int kind);

    TData* data_ = nullptr;
    bool initialising_ = false;
    TStaleInput* staleInput_ = nullptr;
};

// Closes an open connection, checks and normalises the dialog's fields, keeps them in
// the record, binds and configures the driver of the chosen kind and identifies the
// module. Every outcome is one message in the dialog's status panel. Runs without
// returning to the event loop; does nothing when the dialog holds no record.
void InitConnection(TFormPripojeni& form);

} // namespace dx
