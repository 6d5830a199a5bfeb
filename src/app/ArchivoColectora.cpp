// ART.TXT de una empresa para las colectoras, sin ventanas (para tareas programadas).
// Uso: etiquetas-colectora PERFIL|BASE USUARIO [--empresa NOMBRE] [--lista ID] [--salida RUTA]
// La clave se toma de la variable ETIQUETAS_CLAVE (no va en la línea de órdenes).
#include "app/Sesion.h"
#include "collectors/ArchivoArticulos.h"
#include "collectors/Colectora.h"
#include "db/Registro.h"
#include "db/fbConexion.h"
#include "db/fbError.h"
#include "db/fbTransaccion.h"
#include "platform/PerfilesErp.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

// Turns a UTF-8 literal into a QString, here for the setting names and the file name constant.
QString S(const char *t)
{
    return QString::fromUtf8(t);
}

// Prints the usage text to standard error and returns exit code 2, which main returns at once for
// every argument error.
int uso(QTextStream &err)
{
    err << "Uso: etiquetas-colectora PERFIL|BASE USUARIO [--empresa NOMBRE] [--lista ID] [--salida RUTA]\n"
           "  PERFIL: perfil de conexión del ERP (con --empresa); BASE: archivo o servidor:ruta de la empresa\n"
           "  La clave del usuario se lee de la variable de entorno ETIQUETAS_CLAVE.\n"
           "  Sin --lista usa listaprecios1 de la configuración; sin --salida escribe en la carpeta de la colectora.\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream salida(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    QString empresa, lista, ruta;
    QStringList posicionales;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Copies the argument after the option into destino and moves i past it. It returns false
        // when the option is the last argument, as with a trailing "--lista".
        const auto valor = [&](QString &destino) {
            if (i + 1 >= args.size())
                return false;
            destino = args[++i];
            return true;
        };
        if (a == QLatin1String("--empresa")) {
            if (!valor(empresa))
                return uso(err);
        } else if (a == QLatin1String("--lista")) {
            if (!valor(lista))
                return uso(err);
        } else if (a == QLatin1String("--salida")) {
            if (!valor(ruta))
                return uso(err);
        } else if (a.startsWith(QLatin1String("--"))) {
            return uso(err);
        } else {
            posicionales << a;
        }
    }
    // Exactly two positional arguments are required: PERFIL or BASE, then USUARIO.
    if (posicionales.size() != 2)
        return uso(err);

    // Perfil del ERP o ruta de la base
    QString base = posicionales[0];
    FuentePerfiles perfiles = FuentePerfiles::delSistema();
    perfiles.lee();
    // A name that matches a profile needs --empresa to build the company path from the profile's
    // DB(). A name that is not a profile is used as the database path itself, so giving --empresa
    // with it is an error.
    if (const PerfilConexion *p = perfiles.perfil(base)) {
        if (empresa.isEmpty()) {
            err << "El perfil " << base << " necesita --empresa NOMBRE_CORTO\n";
            return 2;
        }
        base = RutaEmpresa(p->DB(), empresa);
    } else if (!empresa.isEmpty()) {
        err << "No existe el perfil de conexión " << base << "\n";
        return 2;
    }
    const QString usuario = posicionales[1];
    // An unset variable gives an empty password, which is passed on as is.
    const QString clave = qEnvironmentVariable("ETIQUETAS_CLAVE");
    if (ruta.isEmpty())
        ruta = RutaColectora(S(kArchivoArt));

    try {
        Conexion c;
        c.setBase(base);
        PonParametrosErp(c, usuario, clave);
        c.conecta();
        Transaccion t(c);
        CacheRegistro cache;
        RegistroAjustes reg(c, t, cache);
        // The price list text comes from --lista, or else from the Etiquetas/listaprecios1
        // setting; ListaPreciosArt turns it into the id.
        const int idPrecio = ListaPreciosArt(lista.isEmpty() ? reg.lee(S("Etiquetas"), S("listaprecios1")) : lista);
        GeneradorArt g(c, t);
        // Each log line is written and flushed at once, so a scheduled run shows progress as it
        // happens.
        g.ponBitacora([&](const QString &r) {
            salida << r << '\n';
            salida.flush();
        });
        g.genera(idPrecio, ruta);
        // The transaction is confirmed only after the file is generated. A caught exception skips
        // it and makes main return 1.
        t.confirma();
        salida << "Archivo: " << ruta << '\n';
    } catch (const ErrorColectora &e) {
        err << e.texto() << '\n';
        return 1;
    } catch (const ErrorFb &e) {
        err << "Error " << e.codigo() << ": " << e.texto() << '\n';
        return 1;
    }
    return 0;
}
