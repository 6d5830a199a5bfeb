// Punto de entrada del programa.
#include "app/Aplicacion.h"
#include "app/Main.h"
#include "app/Modulos.h"
#include "collectors/col_articulos.h"
#include "common/FormatoNumero.h"
#include "config/Configura.h"
#include "labels/col_Cenefa.h"
#include "prices/CambPrec_lista.h"
#include "security/ModSeguridad.h"

#include <QApplication>

namespace {

// Ventanas de los módulos en la tabla de la ventana principal (Modulos.h). Un módulo sin
// registrar abre su ventana provisional: 2 (permisos), 91 (colectora) y 92 (cambio de
// precios) se agregan aquí cuando existan sus ventanas.
void RegistraModulos()
{
    RegistraVentanaModulo<Tfcol_Cenefa>(90);
    RegistraVentanaModulo<Tfcol_articulos>(91);
    RegistraModuloModal(2, EjecutaModSeguridad);
    RegistraVentanaModulo<TfConfigura>(10);
    RegistraVentanaModulo<TfCambPrec_lista>(92);
}

} // namespace

int main(int argc, char **argv)
{
    TAplicacion app(argc, argv);
    // Sin nombre visible: los títulos de las ventanas quedan tal cual
    QApplication::setApplicationName(QStringLiteral("Etiquetas tolvanas"));
    CargaTraduccionesQt(app);
    AplicaFormatoPrograma();
    RegistraModulos();

    // La ventana principal posee la sesión (y su módulo de datos); el inicio de sesión corre
    // en la primera activación de la ventana
    TfMain principal;
    // Una señal de terminación (cierre de la sesión del escritorio) cierra como el usuario
    app.AtiendeSenales([&principal] { principal.close(); });
    principal.show();
    return app.exec();
}
