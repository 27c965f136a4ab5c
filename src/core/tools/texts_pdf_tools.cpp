/*
 * Provides the PDF tool window's text table: each entry pairs an identifier with a French text and
 * leaves the third field empty. texts_pdf_tools hands out the whole array with its element count
 * as a TextBlock, without copying it. Braced placeholders such as {count}, {path}, {name}, {done},
 * {total} and {percent} stay in the text as written. Some texts carry their own line break ("\n")
 * or begin with a space, as "pdf_repaired" does, so that it reads after the sentence it is
 * appended to; those characters are part of the text and must be kept when editing.
 */
#include "core/app/texts.h"

namespace velmora {

namespace {
// The tool windows speak French in both languages: no English texts.
const TextEntry ENTRIES[] = {
    {"pdf_tools_title", "Outils PDF", ""},
    {"pdf_tools_subtitle", "Quatre opérations essentielles, présentées selon les proportions du nombre d’or.", ""},
    {"pdf_status_start", "Ajoutez un ou plusieurs fichiers PDF.", ""},
    {"pdf_selected_count", "{count} document(s) sélectionné(s).", ""},
    {"pdf_documents_heading", "DOCUMENTS SÉLECTIONNÉS", ""},
    {"pdf_add", "Ajouter des PDF", ""},
    {"pdf_remove", "Retirer", ""},
    {"pdf_actions_heading", "ACTIONS PDF", ""},
    {"pdf_actions_note", "Choisissez une opération. Le document d’origine n’est jamais modifié.", ""},
    {"pdf_merge", "Fusionner", ""},
    {"pdf_merge_description", "Assembler plusieurs documents dans l’ordre affiché.", ""},
    {"pdf_extract", "Extraire des pages", ""},
    {"pdf_extract_description", "Créer un nouveau PDF avec les pages choisies.", ""},
    {"pdf_delete", "Supprimer des pages", ""},
    {"pdf_delete_description", "Créer une copie sans les pages indiquées.", ""},
    {"pdf_compress", "Compresser", ""},
    {"pdf_compress_description", "Optimiser les flux du PDF sans toucher à l’original.", ""},
    {"pdf_open_filter", "Documents PDF (*.pdf)", ""},
    {"pdf_save_filter", "Document PDF (*.pdf)", ""},
    {"pdf_save_title", "Enregistrer le document PDF", ""},
    {"pdf_engine_missing",
     "Le moteur PDF n'est pas présent dans cette compilation.\nIl sera intégré au prochain exécutable Velmora.", ""},
    {"pdf_create_failed", "Impossible de créer le document.", ""},
    {"pdf_create_interrupted", "Création du document interrompue.", ""},
    {"pdf_create_cancelled", "Création du document annulée.", ""},
    {"pdf_file_created", "Fichier créé : {path}", ""},
    {"pdf_repaired", " (document d'origine réparé, {count} avertissement(s))", ""},
    {"pdf_merge_title", "Fusionner des PDF", ""},
    {"pdf_merge_need_two", "Ajoutez au moins deux documents PDF.", ""},
    {"pdf_merge_failed", "Fusion impossible.", ""},
    {"pdf_extract_prompt", "Pages (ex. 1-3,5,8) :", ""},
    {"pdf_delete_prompt", "Pages à supprimer (ex. 2,4-6) :", ""},
    {"pdf_keep_one_page", "Le document final doit conserver au moins une page.", ""},
    {"pdf_compress_title", "Compresser un PDF", ""},
    {"pdf_compress_failed", "Compression impossible.", ""},
    {"pdf_pages_format", "Format de pages invalide. Exemple attendu : 1-3,5,8.", ""},
    {"pdf_pages_none", "Aucune page valide n’a été indiquée.", ""},
    {"pdf_output_is_source", "Choisissez un autre nom : « {name} » est un document d'origine.", ""},
    {"pdf_document_changed", "Le document « {name} » a changé depuis son ouverture : recommencez l'opération.", ""},
    {"pdf_protected", "Ce document est protégé contre la modification : « {name} ».", ""},
    {"pdf_progress_open", "Ouverture du document… (Échap pour annuler)", ""},
    {"pdf_progress_pages", "Page {done} sur {total}… (Échap pour annuler)", ""},
    {"pdf_progress_write", "Écriture du document : {percent} %… (Échap pour annuler)", ""},
};
}  // namespace

// The block points at the static array, which lives for the whole program, so the returned pointer
// stays valid; std::size counts the entries at compile time, so adding or removing an entry needs
// no other change here.
TextBlock texts_pdf_tools() {
    return {ENTRIES, std::size(ENTRIES)};
}

}  // namespace velmora
