#include "windows/Program.h"

#include "platform/Form.h"
#include "windows/ApDatSys.h"
#include "windows/ApInfo2.h"
#include "windows/Vuvuzir.h"

namespace sealbook {

void CreateWindows() {
    // The main window first: the first form created is the main form, whose close ends the run.
    Form1 = new TForm1;
    platform::Form::setMainForm(Form1);
    FormDatSys = new TFormDatSys;
    Form4 = new TForm4;
}

void DestroyWindows() {
    delete Form4;
    Form4 = nullptr;
    delete FormDatSys;
    FormDatSys = nullptr;
    delete Form1;
    Form1 = nullptr;
    platform::Form::setMainForm(nullptr);
}

} // namespace sealbook
