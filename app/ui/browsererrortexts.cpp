#include "app/ui/browsererrortexts.h"

namespace korvelconnect {

p2ptoolkit::platform::BrowserErrorTexts browserErrorTexts(int32_t languageFlag) {
    p2ptoolkit::platform::BrowserErrorTexts texts;  // English
    if (languageFlag != 0) {
        return texts;
    }
    texts.language = "fr";
    texts.title = "Impossible d'afficher la page";
    texts.cannotConnect = "La connexion au serveur a échoué.";
    texts.hostNotFound = "Le serveur est introuvable : son nom ne correspond à aucune adresse.";
    texts.timedOut = "Le serveur n'a pas répondu à temps.";
    texts.blockedPort = "L'adresse utilise un port interdit aux pages web.";
    texts.otherFailure = "La page n'a pas pu être chargée.";
    texts.certificate = "Le certificat de {host} n'est pas de confiance :";
    texts.certificateUnknownAuthority = "il n'est pas signé par une autorité reconnue.";
    texts.certificateBadIdentity = "il n'a pas été délivré pour ce serveur.";
    texts.certificateNotActivated = "il n'est pas encore valide.";
    texts.certificateExpired = "il a expiré.";
    texts.certificateRevoked = "il a été révoqué.";
    texts.certificateInsecure = "il repose sur un algorithme non sûr.";
    texts.certificateOther = "il n'a pas pu être vérifié.";
    texts.address = "Adresse :";
    texts.retry = "Réessayer";
    return texts;
}

}  // namespace korvelconnect
